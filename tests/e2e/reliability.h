#pragma once
// Shared by the real-window tests that check titles and saved bytes: what a
// valid title, a saved entry and a valid saved-quotes file are, and the
// resident memory of a process.

#include "xapp.h"

#include "passages/catalogue.h"
#include "savefile/savedpassagesfile.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

#include <cstdlib>

namespace sapienta::e2e {

// The design caption, or the prefix and a draw's number 1..568 in plain digits.
inline bool validTitle(const QString &title)
{
    return title == kCaption || drawnIndex(title) != 0;
}

// The bytes one save of an entry appends.
inline QByteArray savedEntry(const Passage &entry)
{
    const std::string bytes = encodeSavedEntry(shownText(entry));
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Every label text a save can write, as its bytes in the file: the rows, the
// opening entry, and the empty label of Previous before a second draw.
inline const QSet<QByteArray> &validSavedTexts()
{
    static const QSet<QByteArray> texts = [] {
        QSet<QByteArray> t;
        auto add = [&t](std::u16string_view label) {
            const std::string entry = encodeSavedEntry(label);
            // The entry is CR LF, the text, CR LF CR LF: keep the text alone.
            t.insert(QByteArray(entry.data() + 2, static_cast<qsizetype>(entry.size() - 6)));
        };
        add(u"");
        add(shownText(kOpeningPassage));
        for (const Passage &row : allPassages())
            add(shownText(row));
        return t;
    }();
    return texts;
}

// Parses the saved-quotes file into whole entries. Returns the number of
// entries, or -1 with *error saying where the file stops being whole entries.
inline int countWholeEntries(const QByteArray &file, QString *error)
{
    static const QByteArray crlf("\r\n");
    static const QByteArray end("\r\n\r\n");
    int entries = 0;
    qsizetype at = 0;
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("byte %1 of %2, after %3 whole entries: %4")
                         .arg(at).arg(file.size()).arg(entries).arg(why);
        return -1;
    };
    while (at < file.size()) {
        if (file.mid(at, 2) != crlf)
            return fail(QStringLiteral("an entry does not begin with CR LF"));
        const qsizetype text = at + 2;
        qsizetype stop;
        if (file.mid(text, 4) == end) {
            stop = text; // the empty label
        } else {
            // Citation, CR LF CR LF, passage (which holds no line break), CR LF CR LF.
            const qsizetype citationEnd = file.indexOf(end, text);
            if (citationEnd < 0)
                return fail(QStringLiteral("a torn entry: no line after the citation"));
            stop = file.indexOf(end, citationEnd + 4);
            if (stop < 0)
                return fail(QStringLiteral("a torn entry: the passage has no end"));
        }
        if (!validSavedTexts().contains(file.mid(text, stop - text)))
            return fail(QStringLiteral("an entry that is no passage: %1")
                            .arg(QString::fromLatin1(file.mid(text, qMin<qsizetype>(stop - text, 60)))));
        at = stop + 4;
        ++entries;
    }
    return entries;
}

// Resident memory of a process, from /proc, in KiB; -1 if it cannot be read.
inline long residentKiB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A number from the environment, for runs by hand; the fallback otherwise.
inline long envCount(const char *name, long fallback)
{
    const QByteArray v = qgetenv(name);
    bool ok = false;
    const long n = v.toLong(&ok);
    return ok && n > 0 ? n : fallback;
}

// The seed of a random test: SAPIENTA_E2E_SEED, or a fresh one; printed so a
// failure can be replayed.
inline quint32 testSeed()
{
    const long fixed = envCount("SAPIENTA_E2E_SEED", 0);
    const quint32 seed = fixed > 0 ? static_cast<quint32>(fixed) : QRandomGenerator::global()->generate();
    qInfo("seed %u (SAPIENTA_E2E_SEED=%u replays it)", seed, seed);
    return seed;
}

} // namespace sapienta::e2e
