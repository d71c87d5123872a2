// The desktop's settings as a settings daemon writes them into the property
// _XSETTINGS_SETTINGS, byte for byte, in both byte orders, whole and cut short.
// The bell follows two of them: Net/EnableEventSounds and Net/SoundThemeName.
#include "desktop/x11/xsettings.h"

#include <QByteArray>
#include <QTest>
#include <QVariant>

#include <cstddef>
#include <span>

namespace {

// A table written out as a string literal: every byte, the NULs included.
template <std::size_t N>
QByteArray table(const char (&bytes)[N])
{
    return QByteArray(bytes, static_cast<qsizetype>(N - 1));
}

std::span<const unsigned char> asSpan(const QByteArray &bytes)
{
    return {reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

} // namespace

class TestXSettings : public QObject {
    Q_OBJECT
private slots:
    void theBellsSettingsAreRead_data();
    void theBellsSettingsAreRead();
};

void TestXSettings::theBellsSettingsAreRead_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("enabled"); // Net/EnableEventSounds; none when not read
    QTest::addColumn<QVariant>("theme");   // Net/SoundThemeName; none when not read

    // Header: byte order, 3 unused, serial, count. A setting: type (0 integer,
    // 1 string, 2 colour), unused, name length, name padded to 4, serial, value.
    QTest::newRow("little-endian, sounds off, theme ocean")
        << table("l\0\0\0" "\1\0\0\0" "\2\0\0\0"
                 "\0\0\x15\0" "Net/EnableEventSounds\0\0\0" "\0\0\0\0" "\0\0\0\0"
                 "\1\0\x12\0" "Net/SoundThemeName\0\0" "\0\0\0\0" "\5\0\0\0" "ocean\0\0\0")
        << QVariant(0) << QVariant(QStringLiteral("ocean"));
    QTest::newRow("big-endian, sounds on, theme ocean")
        << table("B\0\0\0" "\0\0\0\1" "\0\0\0\2"
                 "\0\0\0\x15" "Net/EnableEventSounds\0\0\0" "\0\0\0\0" "\0\0\0\1"
                 "\1\0\0\x12" "Net/SoundThemeName\0\0" "\0\0\0\0" "\0\0\0\5" "ocean\0\0\0")
        << QVariant(1) << QVariant(QStringLiteral("ocean"));
    // A colour is four 16-bit values, passed over to the next setting.
    QTest::newRow("a colour between them")
        << table("l\0\0\0" "\0\0\0\0" "\3\0\0\0"
                 "\0\0\x15\0" "Net/EnableEventSounds\0\0\0" "\0\0\0\0" "\1\0\0\0"
                 "\2\0\x0a\0" "Net/Colour\0\0" "\0\0\0\0" "\xff\xff\0\0\0\0\xff\xff"
                 "\1\0\x12\0" "Net/SoundThemeName\0\0" "\0\0\0\0" "\4\0\0\0" "yaru")
        << QVariant(1) << QVariant(QStringLiteral("yaru"));
    // Names of every length padded to 4 (15 to 16 here); a value that needs no
    // padding may end the property.
    QTest::newRow("a setting the bell does not follow beside them")
        << table("l\0\0\0" "\0\0\0\0" "\2\0\0\0"
                 "\0\0\x0f\0" "Net/CursorBlink\0" "\0\0\0\0" "\1\0\0\0"
                 "\1\0\x12\0" "Net/SoundThemeName\0\0" "\0\0\0\0" "\x08\0\0\0" "freedesk")
        << QVariant() << QVariant(QStringLiteral("freedesk"));

    // Cut short or malformed: what was read before the fault, nothing after it.
    QTest::newRow("string value cut short")
        << table("l\0\0\0" "\1\0\0\0" "\2\0\0\0"
                 "\0\0\x15\0" "Net/EnableEventSounds\0\0\0" "\0\0\0\0" "\0\0\0\0"
                 "\1\0\x12\0" "Net/SoundThemeName\0\0" "\0\0\0\0" "\5\0\0\0" "oce")
        << QVariant(0) << QVariant();
    QTest::newRow("integer value cut short")
        << table("l\0\0\0" "\1\0\0\0" "\1\0\0\0"
                 "\0\0\x15\0" "Net/EnableEventSounds\0\0\0" "\0\0\0\0" "\0\0")
        << QVariant() << QVariant();
    QTest::newRow("a name longer than the property")
        << table("l\0\0\0" "\1\0\0\0" "\1\0\0\0"
                 "\0\0\xff\xff" "Net/EnableEventSounds\0\0\0" "\0\0\0\0" "\0\0\0\0")
        << QVariant() << QVariant();
    QTest::newRow("a string length beyond the property")
        << table("l\0\0\0" "\1\0\0\0" "\1\0\0\0"
                 "\1\0\x12\0" "Net/SoundThemeName\0\0" "\0\0\0\0" "\xfc\xff\xff\xff" "ocean\0\0\0")
        << QVariant() << QVariant();
    QTest::newRow("more settings counted than written")
        << table("l\0\0\0" "\1\0\0\0" "\x09\0\0\0"
                 "\0\0\x15\0" "Net/EnableEventSounds\0\0\0" "\0\0\0\0" "\0\0\0\0")
        << QVariant(0) << QVariant();
    QTest::newRow("an unknown type ends the reading")
        << table("l\0\0\0" "\1\0\0\0" "\3\0\0\0"
                 "\0\0\x15\0" "Net/EnableEventSounds\0\0\0" "\0\0\0\0" "\0\0\0\0"
                 "\x07\0\x04\0" "Gtk/" "\0\0\0\0" "\0\0\0\0"
                 "\1\0\x12\0" "Net/SoundThemeName\0\0" "\0\0\0\0" "\5\0\0\0" "ocean\0\0\0")
        << QVariant(0) << QVariant();
    QTest::newRow("header only") << table("l\0\0\0" "\1\0\0\0" "\0\0\0\0") << QVariant() << QVariant();
    QTest::newRow("header cut short") << table("l\0\0\0" "\1\0") << QVariant() << QVariant();
    QTest::newRow("empty property") << QByteArray() << QVariant() << QVariant();
}

void TestXSettings::theBellsSettingsAreRead()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, enabled);
    QFETCH(QVariant, theme);

    const sapienta::XSettings settings = sapienta::parseXSettings(asSpan(property));
    const auto readEnabled = settings.integer("Net/EnableEventSounds");
    QCOMPARE(readEnabled.has_value(), enabled.isValid());
    if (readEnabled)
        QCOMPARE(*readEnabled, enabled.toInt());
    const auto readTheme = settings.string("Net/SoundThemeName");
    QCOMPARE(readTheme.has_value(), theme.isValid());
    if (readTheme)
        QCOMPARE(QString::fromStdString(*readTheme), theme.toString());
}

QTEST_APPLESS_MAIN(TestXSettings)
#include "tst_xsettings.moc"
