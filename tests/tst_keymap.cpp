// The key map: a Qt key (the code of what the key types) and the key's XKB
// keycode to the logic's key code. The US letters come from the real US
// keymap of the installed XKB data, through xkbcommon.
#include "app/keycodes.h"
#include "desktop/keymap.h"

#include <QTest>

namespace vk = sapienta::vk;

class TestKeymap : public QObject {
    Q_OBJECT
private slots:
    void keyAndKeycodeGiveTheKeyCode_data();
    void keyAndKeycodeGiveTheKeyCode();
};

void TestKeymap::keyAndKeycodeGiveTheKeyCode_data()
{
    QTest::addColumn<int>("key");     // QKeyEvent::key(): the capital of a letter typed
    QTest::addColumn<bool>("keypad"); // Qt::KeypadModifier
    QTest::addColumn<int>("keycode"); // XKB keycode of the physical key (US S is 39)
    QTest::addColumn<int>("code");    // Windows virtual-key code, 0 for none

    // Latin layouts: the letter typed decides, wherever the key sits.
    QTest::newRow("us S") << int(Qt::Key_S) << false << 39 << int(vk::letter('S'));
    QTest::newRow("fr Z on the US W key") << int(Qt::Key_Z) << false << 25 << int(vk::letter('Z'));
    QTest::newRow("fr W on the US Z key") << int(Qt::Key_W) << false << 52 << int(vk::letter('W'));
    QTest::newRow("de Z on the US Y key") << int(Qt::Key_Z) << false << 29 << int(vk::letter('Z'));
    QTest::newRow("dvorak S on the US ; key") << int(Qt::Key_S) << false << 47 << int(vk::letter('S'));
    QTest::newRow("dvorak N on the US L key") << int(Qt::Key_N) << false << 46 << int(vk::letter('N'));
    // A Latin layout's punctuation or accented letter on a US letter's key is
    // no letter command: it types what it types.
    QTest::newRow("dvorak ; on the US Z key") << int(Qt::Key_Semicolon) << false << 52 << 0;
    QTest::newRow("dvorak , on the US W key") << int(Qt::Key_Comma) << false << 25 << 0;
    QTest::newRow("fr(bepo) \u00E0 on the US Z key") << int(Qt::Key_Agrave) << false << 52 << 0;
    QTest::newRow("fr(bepo) \u00E9 on the US W key") << int(Qt::Key_Eacute) << false << 25 << 0;
    QTest::newRow("de \u00F6 on the US ; key") << int(Qt::Key_Odiaeresis) << false << 47 << 0;

    // Letters of other scripts: the US letter of the same physical key.
    QTest::newRow("ru \u044B on the S key") << 0x042B << false << 39 << int(vk::letter('S'));
    QTest::newRow("ru \u044F on the Z key") << 0x042F << false << 52 << int(vk::letter('Z'));
    QTest::newRow("ru \u0442 on the N key") << 0x0422 << false << 57 << int(vk::letter('N'));
    QTest::newRow("ru \u0446 on the W key") << 0x0426 << false << 25 << int(vk::letter('W'));
    QTest::newRow("ru \u0441 on the C key") << 0x0421 << false << 54 << int(vk::letter('C'));
    QTest::newRow("ua \u0456 on the S key") << 0x0406 << false << 39 << int(vk::letter('S'));
    QTest::newRow("gr \u03C3 on the S key") << 0x03A3 << false << 39 << int(vk::letter('S'));
    // Final sigma has the same capital: only the key tells them apart.
    QTest::newRow("gr \u03C2 on the W key") << 0x03A3 << false << 25 << int(vk::letter('W'));
    QTest::newRow("il \u05E9 on the A key") << 0x05E9 << false << 38 << int(vk::letter('A'));
    // ... but only where the US layout has a letter on that key.
    QTest::newRow("ru \u0436 on the US ; key") << 0x0416 << false << 47 << 0;
    QTest::newRow("ru \u0445 on the US [ key") << 0x0425 << false << 34 << 0;
    QTest::newRow("ru . on the US / key") << int(Qt::Key_Period) << false << 61 << 0;
    // Without a keycode (a synthetic event) there is no physical key to ask.
    QTest::newRow("ru \u044B, no keycode") << 0x042B << false << 0 << 0;

    // The rest of the table, the same in every layout.
    QTest::newRow("ru digit 5") << int(Qt::Key_5) << false << 14 << int(vk::Digit0 + 5);
    QTest::newRow("keypad 5") << int(Qt::Key_5) << true << 84 << int(vk::Numpad0 + 5);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true << 104 << int(vk::Return);
    QTest::newRow("Backtab") << int(Qt::Key_Backtab) << false << 23 << int(vk::Tab);
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false << 9 << int(vk::Escape);
    QTest::newRow("F2") << int(Qt::Key_F2) << false << 68 << int(vk::F1 + 1);
}

void TestKeymap::keyAndKeycodeGiveTheKeyCode()
{
    QFETCH(int, key);
    QFETCH(bool, keypad);
    QFETCH(int, keycode);
    QFETCH(int, code);
    QCOMPARE(int(sapienta::virtualKeyCode(key, keypad, static_cast<std::uint32_t>(keycode))), code);
}

QTEST_APPLESS_MAIN(TestKeymap)
#include "tst_keymap.moc"
