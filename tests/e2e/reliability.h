#pragma once
// Shared by the real-window tests that check titles and saved bytes: what a
// valid title, a saved entry and a valid saved-passages file are, and the
// resident memory of a process.

#include "xapp.h"

#include "passages/catalogue.h"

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

// A text as the file holds it: one byte a character. The passages are ASCII
// and U+00A0, which is the byte A0 in Windows-1252; anything else shows as
// a byte no save writes.
inline QByteArray fileBytes(std::u16string_view text)
{
    QByteArray bytes;
    for (const char16_t c : text)
        bytes += c < 0x80 || c == 0xA0 ? static_cast<char>(c) : '\x01';
    return bytes;
}

// What the label shows of a passage, as the file holds it: the citation, an
// empty line, the passage.
inline QByteArray labelBytes(const Passage &entry)
{
    return fileBytes(entry.citation) + "\r\n\r\n" + fileBytes(entry.text);
}

// The bytes one save of an entry appends: CR LF, the label, CR LF CR LF.
inline QByteArray savedEntry(const Passage &entry)
{
    return "\r\n" + labelBytes(entry) + "\r\n\r\n";
}

// Every label text a save can write, as its bytes in the file: the rows, the
// opening entry, and the empty label of Previous before a second draw.
inline const QSet<QByteArray> &validSavedTexts()
{
    static const QSet<QByteArray> texts = [] {
        QSet<QByteArray> t;
        t.insert(QByteArray());
        t.insert(labelBytes(kOpeningPassage));
        for (const Passage &row : allPassages())
            t.insert(labelBytes(row));
        return t;
    }();
    return texts;
}

// Parses the saved-passages file into whole entries. Returns the number of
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
