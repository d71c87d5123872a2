// The floor: the least Qt Widgets program that does what the program's window
// visibly does, so the benchmark can tell the program's own cost from the
// toolkit's. A fixed 1067x659 window, a menu bar with the same commands, a
// black label in bold 36-point Arial covering the client area. N shows another
// passage (title and label); Z repaints the label at once 153 times, each time
// with another passage, then rings the bell; Esc quits. It shows the same
// passages as the program, picked by a plain generator, so both paint the same
// kind of text; it does none of the program's drawing logic.
//
// The bell is the least a Qt program does for a heard event sound, the way the
// program plays it: libcanberra loaded at the first sound on a thread that
// stays, the theme's "bell" played there, and Qt's beep when nothing could
// play it. It reads no desktop settings and sets no window properties.

#include "passages/catalogue.h"

#include <canberra.h>
#include <dlfcn.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

namespace {

constexpr int kWidth = 1067;
constexpr int kHeight = 659;
constexpr int kSeries = 153;

class Bell {
public:
    ~Bell()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void ring()
    {
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        {
            std::lock_guard lock(m_mutex);
            ++m_pending;
        }
        m_wake.notify_one();
    }

private:
    void run()
    {
        using Create = decltype(&ca_context_create);
        using Play = decltype(&ca_context_play);
        using Destroy = decltype(&ca_context_destroy);
        void *library = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
        auto create = library ? reinterpret_cast<Create>(dlsym(library, "ca_context_create")) : nullptr;
        auto play = library ? reinterpret_cast<Play>(dlsym(library, "ca_context_play")) : nullptr;
        auto destroy = library ? reinterpret_cast<Destroy>(dlsym(library, "ca_context_destroy")) : nullptr;
        ca_context *context = nullptr;
        if (create && play && destroy && create(&context) != CA_SUCCESS)
            context = nullptr;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || m_pending > 0; });
            if (m_stop)
                break;
            --m_pending;
            lock.unlock();
            if (!context || play(context, 0, CA_PROP_EVENT_ID, "bell", nullptr) != CA_SUCCESS)
                QMetaObject::invokeMethod(qApp, [] { QApplication::beep(); }, Qt::QueuedConnection);
            lock.lock();
        }
        if (context)
            destroy(context);
    }

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_pending = 0;
    bool m_stop = false;
};

QString toQString(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()), static_cast<qsizetype>(text.size()));
}

class FloorWindow : public QMainWindow {
public:
    FloorWindow() : m_pick(std::random_device{}())
    {
        setWindowTitle(QStringLiteral("Floor"));
        setFixedSize(kWidth, kHeight);

        menuBar()->addAction(QStringLiteral("&About"));
        menuBar()->addAction(QStringLiteral("Pre&vious"));
        menuBar()->addAction(QStringLiteral("&Save"));
        QMenu *display = menuBar()->addMenu(QStringLiteral("Display"));
        display->addAction(QStringLiteral("Color"));
        display->addAction(QStringLiteral("BlackWhite"));
        display->addAction(QStringLiteral("WhiteBlack"));
        menuBar()->addAction(QStringLiteral("SPIN"));

        QPalette black = palette();
        black.setColor(QPalette::Window, Qt::black);
        black.setColor(QPalette::WindowText, Qt::white);
        auto *client = new QWidget(this);
        client->setAutoFillBackground(true);
        client->setPalette(black);
        setCentralWidget(client);

        m_label = new QLabel(client);
        m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_label->setWordWrap(true);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setAutoFillBackground(true);
        m_label->setPalette(black);
        m_label->setFont(QFont(QStringLiteral("Arial"), 36, QFont::Bold));
        m_label->setGeometry(0, 0, kWidth, kHeight - menuBar()->sizeHint().height());
        m_label->setText(toQString(sapienta::shownText(sapienta::kOpeningPassage)));
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_N:
            showAnother();
            break;
        case Qt::Key_Z:
            for (int i = 0; i < kSeries; ++i) {
                m_label->repaint();
                showAnother();
            }
            m_bell.ring();
            break;
        case Qt::Key_Escape:
            QApplication::quit();
            break;
        default:
            QMainWindow::keyPressEvent(event);
        }
    }

private:
    void showAnother()
    {
        // The text must change, or QLabel has nothing to repaint.
        const auto rows = sapienta::allPassages();
        std::uniform_int_distribution<std::size_t> any(0, rows.size() - 1);
        QString text;
        const sapienta::Passage *pick = nullptr;
        do {
            pick = &rows[any(m_pick)];
            text = toQString(sapienta::shownText(*pick));
        } while (text == m_label->text());
        const sapienta::Passage &entry = *pick;
        setWindowTitle(QStringLiteral("Floor #%1").arg(entry.index));
        if (m_label->font().pointSize() != entry.fontSize) {
            QFont font = m_label->font();
            font.setPointSize(entry.fontSize);
            m_label->setFont(font);
        }
        m_label->setText(text);
    }

    QLabel *m_label = nullptr;
    std::minstd_rand m_pick;
    Bell m_bell;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    FloorWindow window;
    window.show();
    return QApplication::exec();
}
