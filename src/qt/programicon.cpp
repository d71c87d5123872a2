#include "qt/programicon.h"

#include <QString>

namespace sapienta {

QIcon programIcon()
{
    // tools/make-icon.py draws them all from one cross; 32 is the original.
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/sapienta/sapienta-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace sapienta
