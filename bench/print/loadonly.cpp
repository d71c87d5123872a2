// What `sapienta --print` costs at the least in a program that also opens a
// Qt Widgets window: the same toolkit libraries loaded and relocated, then
// nothing. The window is there only so that the libraries are linked in; it
// is never made.
#include <QApplication>

int main(int argc, char *argv[])
{
    if (argc > 1 && argv[1][0] == 'w') {
        QApplication app(argc, argv);
        return QApplication::exec();
    }
    return 0;
}
