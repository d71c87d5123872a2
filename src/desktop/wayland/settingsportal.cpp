#include "desktop/wayland/settingsportal.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace sapienta {

namespace {

// Long enough for a portal started on demand, short enough that a bell is
// not held up for long by one that hangs.
constexpr int kTimeoutMs = 1000;

// Read() answers with the setting's value as a variant inside a variant:
// the portal's first version wrapped it once more, and later ones kept that.
QVariant unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

std::optional<QVariant> readSetting(bool &unreachable, const char *group, const char *key)
{
    if (unreachable)
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        unreachable = true;
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QString::fromLatin1(group) << QString::fromLatin1(key);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        return unwrapped(reply.arguments().constFirst());
    // A setting the portal does not have is that setting's answer; no
    // portal, or none that answers in time, is every setting's.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QDBusError::ErrorType error = QDBusError(reply).type();
        if (error == QDBusError::ServiceUnknown || error == QDBusError::NoReply || error == QDBusError::Timeout
            || error == QDBusError::TimedOut || error == QDBusError::Disconnected || error == QDBusError::NoServer
            || error == QDBusError::UnknownObject || error == QDBusError::UnknownInterface)
            unreachable = true;
    }
    return std::nullopt;
}

} // namespace

std::optional<bool> SettingsPortal::boolean(const char *group, const char *key)
{
    const auto value = readSetting(m_unreachable, group, key);
    if (!value || value->metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return value->toBool();
}

std::optional<std::string> SettingsPortal::string(const char *group, const char *key)
{
    const auto value = readSetting(m_unreachable, group, key);
    if (!value || value->metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return value->toString().toStdString();
}

} // namespace sapienta
