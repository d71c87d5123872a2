#include "desktop/clipboardtext.h"

#include "desktop/wayland/selectionwhenfocused.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace sapienta {

namespace {

QMimeData *offerOf(const QString &text)
{
    auto *offer = new QMimeData;
    const QByteArray utf8 = text.toUtf8();
    // In the order a paste looks for them; Qt's X11 side names the same
    // bytes under STRING and TEXT as well.
    offer->setData(QStringLiteral("text/plain;charset=utf-8"), utf8);
    offer->setData(QStringLiteral("UTF8_STRING"), utf8);
    offer->setText(text);
    return offer;
}

} // namespace

void putTextOnClipboard(QWindow *window, const QString &text)
{
    whenSelectionMayBeSet(window, [text] {
        // The clipboard takes ownership of each offer.
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setMimeData(offerOf(text), QClipboard::Clipboard);
        if (clipboard->supportsSelection())
            clipboard->setMimeData(offerOf(text), QClipboard::Selection);
    });
}

} // namespace sapienta
