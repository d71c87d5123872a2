// The pending mark: its format, the digest it names bytes by, and the repair
// that takes back exactly the part of an entry an interrupted save left, only
// when the mark proves it is that entry's, without /proc and without reading
// more than the longest entry.
#include "savefile/pendingmark.h"
#include "savefile/savedpassagesfile.h"
#include "support/savefiletest.h"

#include <QCryptographicHash>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sapienta;
using namespace sapienta::test;

namespace {

// An entry of `length` bytes, all `fill` but its line ends.
QByteArray longEntry(int length, char16_t fill)
{
    return entryOf(std::u16string(std::size_t(length - 6), fill));
}

// " <part>:<digest>": the first 128 bits of the SHA-256 of the entry's first
// `part` bytes, by Qt's own SHA-256.
QByteArray tearPoint(const QByteArray &entry, qint64 part)
{
    return ' ' + QByteArray::number(part) + ':'
           + QCryptographicHash::hash(entry.left(part), QCryptographicHash::Sha256).left(16).toHex();
}

// "<start> <length>" and a tear point at each of `parts`.
QByteArray markWith(qint64 start, const QByteArray &entry, const QList<qint64> &parts)
{
    QByteArray mark = QByteArray::number(start) + ' ' + QByteArray::number(entry.size());
    for (const qint64 part : parts)
        mark += tearPoint(entry, part);
    return mark;
}

// The mark a save of `entry` at `start` writes on this machine (its format
// is checked against written-out marks in composedMark).
QByteArray markAsSaved(qint64 start, const QByteArray &entry)
{
    return QByteArray::fromStdString(composeMark(start, entry.toStdString(), pageSize()));
}

// A torn entry of ours on the file, marked: the file as a SIGKILL between two
// pages leaves it. Returns the bytes before the entry.
QByteArray tornFile(const QByteArray &entry, qint64 written)
{
    const QByteArray earlier = filler(pageSize() - written);
    if (!writeAll(QStringLiteral("Sapienta.txt"), earlier + entry.left(written))
        || setMark(markAsSaved(earlier.size(), entry)) != 0)
        return {};
    return earlier;
}

} // namespace

class TestPendingMark : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void composedMark_data();
    void composedMark();
    void parsedMark_data();
    void parsedMark();
    void digestMatchesKnownDigests_data();
    void digestMatchesKnownDigests();
    void aTornEntryOfOurOwnIsCutBackExactly_data();
    void aTornEntryOfOurOwnIsCutBackExactly();
    void aMarkThatDoesNotDescribeTheTailCutsNothing_data();
    void aMarkThatDoesNotDescribeTheTailCutsNothing();
    void theMarkASaveWrites_data();
    void theMarkASaveWrites();
    void aForgedMarkOnALargeFileIsNotReadBack();
    void theRepairNeedsNoProc();
    void aTornTailThatCannotBeReadKeepsItsMark();

private:
    std::optional<WorkingFolder> m_folder;
};

void TestPendingMark::init()
{
    m_folder.emplace();
    QVERIFY(m_folder->isValid());
}

void TestPendingMark::cleanup()
{
    m_folder.reset();
}

// The mark of an entry: its start and length, and a tear point at each page
// boundary inside it, here for pages of 4096 bytes.
void TestPendingMark::composedMark_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QByteArray>("mark");

    QTest::newRow("the opening entry, 51 bytes before a page")
        << qint64(4045) << kOpeningEntry << QByteArray("4045 119 51:ea50ff9a4c7265a57e2916bd972f1884");
    const QByteArray short300 = longEntry(300, u'y');
    QTest::newRow("within one page: no tear point") << qint64(100) << short300 << QByteArray("100 300");
    QTest::newRow("ending at a page: none") << qint64(3796) << short300 << QByteArray("3796 300");
    QTest::newRow("starting at a page: none") << qint64(4096) << short300 << QByteArray("4096 300");
    QTest::newRow("starting at the file's start") << qint64(0) << short300 << QByteArray("0 300");
    QTest::newRow("across one page boundary") << qint64(4089) << short300 << markWith(4089, short300, {7});
    const QByteArray long12298 = longEntry(12298, u'y');
    QTest::newRow("across three") << qint64(1) << long12298 << markWith(1, long12298, {4095, 8191, 12287});
}

void TestPendingMark::composedMark()
{
    QFETCH(qint64, start);
    QFETCH(QByteArray, entry);
    QFETCH(QByteArray, mark);
    QCOMPARE(QByteArray::fromStdString(composeMark(start, entry.toStdString(), 4096)), mark);
}

// What is read back from a mark: exactly what a save writes, nothing else.
void TestPendingMark::parsedMark_data()
{
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QList<qint64>>("parts");

    const QByteArray longest = longEntry(int(kLongestEntry), u'z');
    QTest::newRow("a save's mark") << markWith(4089, longEntry(300, u'y'), {7}) << true << qint64(4089)
                                   << QList<qint64>{7};
    QTest::newRow("the longest entry a save marks")
        << markWith(10, longest, {4086, 8182, 12278}) << true << qint64(10) << QList<qint64>{4086, 8182, 12278};
    QTest::newRow("one byte longer: not ours")
        << (QByteArray("10 ") + QByteArray::number(qint64(kLongestEntry) + 1) + tearPoint(longest, 4086)) << false
        << qint64(0) << QList<qint64>{};
    QTest::newRow("a length of 10^17 (a forged mark)") << QByteArray("0 100000000000000000 4096:"
                                                                     "00000000000000000000000000000000")
                                                       << false << qint64(0) << QList<qint64>{};
    QTest::newRow("tear points out of order")
        << (QByteArray("0 9000") + tearPoint(longest, 8192) + tearPoint(longest, 4096)) << false << qint64(0)
        << QList<qint64>{};
    QTest::newRow("a tear point at the length") << (QByteArray("0 300") + tearPoint(longest, 300)) << false
                                                << qint64(0) << QList<qint64>{};
}

void TestPendingMark::parsedMark()
{
    QFETCH(QByteArray, mark);
    QFETCH(bool, trusted);
    QFETCH(qint64, start);
    QFETCH(QList<qint64>, parts);
    const auto pending = parseMark(mark.toStdString());
    QCOMPARE(pending.has_value(), trusted);
    if (!pending)
        return;
    QCOMPARE(qint64(pending->start), start);
    QList<qint64> got;
    for (const TearPoint &t : pending->tears)
        got << qint64(t.part);
    QCOMPARE(got, parts);
}

// The mark's digest, the first 128 bits of SHA-256: FIPS 180-4's examples,
// and lengths about the padding's block edges against Qt's own SHA-256.
void TestPendingMark::digestMatchesKnownDigests_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("ba7816bf8f01cfea414140de5dae2223");
    QTest::newRow("two blocks") << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
                                << QByteArray("248d6a61d20638b8e5c026930c3e6039");
    QTest::newRow("empty") << QByteArray() << QByteArray("e3b0c44298fc1c149afbf4c8996fb924");
    for (const int length : {1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 4096, 5000}) {
        QByteArray bytes;
        for (int i = 0; i < length; ++i)
            bytes += char((i * 131 + 7) % 256);
        QTest::addRow("%d bytes", length)
            << bytes << QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).left(16).toHex();
    }
}

void TestPendingMark::digestMatchesKnownDigests()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, hex);
    const Digest digest = digestOf(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(digest.data()), qsizetype(digest.size())).toHex(), hex);
}

// A save that a SIGKILL stopped between two pages of its write leaves part of
// its entry, ending at a page boundary, and its pending mark; the next save
// must take exactly that part back, whatever came before it.
void TestPendingMark::aTornEntryOfOurOwnIsCutBackExactly_data()
{
    QTest::addColumn<qint64>("before");   // size of the file before the interrupted save
    QTest::addColumn<int>("entryLength"); // 0: the opening entry; else a long entry of this many bytes
    QTest::addColumn<qint64>("written");  // bytes of the entry that reached the file
    QTest::addColumn<bool>("marked");     // its pending mark is on the file
    QTest::addColumn<bool>("kept");       // the part stays
    const qint64 page = pageSize();
    const qint64 b = kOpeningEntry.size();
    QTest::newRow("torn at a page: cut back") << page - 51 << 0 << qint64(51) << true << false;
    QTest::newRow("one byte before the page: cut back") << page - 1 << 0 << qint64(1) << true << false;
    QTest::newRow("all but the last byte: cut back") << page - (b - 1) << 0 << b - 1 << true << false;
    QTest::newRow("the file's first entry, torn at a page: cut to empty") << qint64(0) << 9000 << page << true << false;
    QTest::newRow("a long entry torn at its second page: cut back")
        << qint64(100) << 9000 << 2 * page - 100 << true << false;
    // The kernel stops between pages only; bytes ending elsewhere are no tear of ours.
    QTest::newRow("a part not ending at a page: not proven ours, kept") << page - 51 << 0 << qint64(50) << true << true;
    QTest::newRow("whole, killed before the mark went: kept") << page - 51 << 0 << b << true << true;
    QTest::newRow("killed before writing: nothing to cut") << page - 51 << 0 << qint64(0) << true << false;
    QTest::newRow("no mark: bytes not ours are left alone") << page - 51 << 0 << qint64(51) << false << true;
}

void TestPendingMark::aTornEntryOfOurOwnIsCutBackExactly()
{
    QFETCH(qint64, before);
    QFETCH(int, entryLength);
    QFETCH(qint64, written);
    QFETCH(bool, marked);
    QFETCH(bool, kept);
    const QByteArray earlier = filler(before);
    if (!marksKept())
        QSKIP("this filesystem keeps no user attributes; saves here go unmarked");
    const QByteArray entryB = entryLength == 0 ? entryOf(kOpeningText) : longEntry(entryLength, u'x');
    QVERIFY(writeAll("Sapienta.txt", earlier + entryB.left(written)));
    if (marked)
        QCOMPARE(setMark(markAsSaved(before, entryB)), 0);
    const QByteArray entryC = entryOf(kSpaceCitedText);
    const SaveResult r = SavedPassagesFile().append(entryC.toStdString());
    QVERIFY2(r.ok, r.reason.c_str());
    QCOMPARE(readAll("Sapienta.txt"), earlier + (kept ? entryB.left(written) : QByteArray()) + entryC);
    QVERIFY2(!hasMark(), "the mark outlived the save");
}

// The mark is only a claim. Unless the file ends at a page boundary the mark
// names and the bytes past its start have the digest it gives for them, the
// save drops it and cuts nothing: every earlier byte stays and one entry is
// appended.
void TestPendingMark::aMarkThatDoesNotDescribeTheTailCutsNothing_data()
{
    QTest::addColumn<QByteArray>("file"); // what the file holds when the save comes
    QTest::addColumn<QByteArray>("mark");

    const QByteArray b = kOpeningEntry;
    const QByteArray c = kSpaceCitedEntry;
    const qint64 start = pageSize() - 51;
    const QByteArray earlier = filler(start);
    // A true tear of B at a page: only the mark is wrong in each row that uses it.
    const QByteArray torn = earlier + b.left(51);
    const QByteArray n = QByteArray::number(start);
    const QByteArray len = QByteArray::number(b.size());
    const QByteArray tear = tearPoint(b, 51); // " 51:<digest>"
    const QByteArray genuine = n + ' ' + len + tear;
    QByteArray tenEntries;
    for (int i = 0; i < 10; ++i)
        tenEntries += i % 2 ? b : c;

    QTest::newRow("planted by hand: 0 99999") << tenEntries << QByteArray("0 99999");
    QTest::newRow("the older two-size form") << torn << (n + ' ' + QByteArray::number(start + b.size()));
    QTest::newRow("the sizes alone, no tear point") << torn << (n + ' ' + len);
    QTest::newRow("garbage") << torn << QByteArray("\x01\xFFgarbage\n");
    QTest::newRow("empty") << torn << QByteArray();
    QTest::newRow("plus sign") << torn << ('+' + n + ' ' + len + tear);
    QTest::newRow("leading zero") << torn << ('0' + n + ' ' + len + tear);
    QTest::newRow("blank before") << torn << (' ' + n + ' ' + len + tear);
    QTest::newRow("blank after") << torn << (genuine + ' ');
    QTest::newRow("two blanks") << torn << (n + "  " + len + tear);
    QTest::newRow("tab") << torn << (n + '\t' + len + tear);
    QTest::newRow("line end after it") << torn << (genuine + '\n');
    QTest::newRow("hexadecimal start") << torn << ("0x" + QByteArray::number(start, 16) + ' ' + len + tear);
    QTest::newRow("negative start") << torn << ("-1 " + len + tear);
    QTest::newRow("start past what off_t holds") << torn << ("99999999999999999999 " + len + tear);
    QTest::newRow("zero length") << torn << (n + " 0" + tear);
    QTest::newRow("tear point past the length") << torn << (n + " 50" + tear);
    QTest::newRow("digest in capitals") << torn << (n + ' ' + len + tear.toUpper());
    QTest::newRow("digest one digit short") << torn << (n + ' ' + len + tear.chopped(1));
    QTest::newRow("digest of another entry") << torn << (n + ' ' + len + tearPoint(c, 51));
    QTest::newRow("start one byte early: a byte not ours")
        << torn << (QByteArray::number(start - 1) + ' ' + len + tearPoint(b, 52));
    QTest::newRow("start one byte late") << torn << (QByteArray::number(start + 1) + ' ' + len + tearPoint(b, 50));
    QTest::newRow("start past the end") << torn << (QByteArray::number(torn.size() + 10) + ' ' + len);
    // A true tear, but an entry longer than any save writes: never read back.
    QTest::newRow("a length past the longest entry")
        << torn << (n + ' ' + QByteArray::number(qint64(kLongestEntry) + 1) + tear);
    QTest::newRow("one changed byte in the tail") << (earlier + b.left(50) + 'x') << genuine;
    // Left by an interrupted save that wrote nothing; the user then appended a note.
    QTest::newRow("a stale mark, then a note appended by hand") << (earlier + "note\n") << genuine;
    QTest::newRow("a stale mark, then a note the length of the tear")
        << (earlier + filler(51)) << genuine;
    QTest::newRow("a stale mark of a whole entry, then a note") << (earlier + b + "note\n") << genuine;
    // cp backup.txt Sapienta.txt writes into the old file, whose mark stays.
    QTest::newRow("a backup restored over the file, shorter than the mark's start") << kOpeningEntry.left(5) << genuine;
    QTest::newRow("a backup restored over the file, longer") << (earlier + tenEntries) << genuine;
}

void TestPendingMark::aMarkThatDoesNotDescribeTheTailCutsNothing()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, mark);
    if (!marksKept())
        QSKIP("this filesystem keeps no user attributes; saves here go unmarked");
    QVERIFY(writeAll("Sapienta.txt", file));
    QCOMPARE(setMark(mark), 0);
    const QByteArray c = kSpaceCitedEntry;
    const SaveResult r = SavedPassagesFile().append(c.toStdString());
    QVERIFY2(r.ok, r.reason.c_str());
    QCOMPARE(readAll("Sapienta.txt"), file + c);
    QVERIFY2(!hasMark(), "the untrusted mark was kept");
}

// The mark a save writes, as another program reads it while the save holds.
void TestPendingMark::theMarkASaveWrites_data()
{
    QTest::addColumn<qint64>("before");
    QTest::addColumn<int>("entryLength");
    QTest::addColumn<QList<qint64>>("parts"); // where the entry crosses a page boundary
    const qint64 page = pageSize();
    QTest::newRow("within one page: no tear point") << qint64(100) << 300 << QList<qint64>{};
    QTest::newRow("across one page boundary") << page - 7 << 300 << QList<qint64>{7};
    QTest::newRow("across three") << qint64(1) << int(3 * page + 10)
                                  << QList<qint64>{page - 1, 2 * page - 1, 3 * page - 1};
    QTest::newRow("longer than any entry a save marks: unmarked")
        << qint64(0) << int(kLongestEntry) + 1 << QList<qint64>{};
}

void TestPendingMark::theMarkASaveWrites()
{
    QFETCH(qint64, before);
    QFETCH(int, entryLength);
    QFETCH(QList<qint64>, parts);
    if (!marksKept())
        QSKIP("this filesystem keeps no user attributes; saves here go unmarked");
    QVERIFY(writeAll("Sapienta.txt", filler(before)));
    const QByteArray entry = longEntry(entryLength, u'y');
    QByteArray seen;
    SavedPassagesFile file;
    file.setHoldWhileMarked([&] { seen = markOf(); });
    const SaveResult r = file.append(entry.toStdString());
    QVERIFY2(r.ok, r.reason.c_str());
    QCOMPARE(seen, entryLength > int(kLongestEntry) ? QByteArray() : markWith(before, entry, parts));
    QCOMPARE(readAll(), filler(before) + entry);
    QVERIFY(!hasMark());
}

// A forged mark whose tear point is the end of a 400 MB file: taken at its
// word, the save would read all of it back into memory to check its digest.
// No entry is that long, so the mark is dropped unread.
void TestPendingMark::aForgedMarkOnALargeFileIsNotReadBack()
{
    if (!marksKept())
        QSKIP("this filesystem keeps no user attributes; saves here go unmarked");
    constexpr qint64 kSize = 400LL * 1024 * 1024;
    {
        const int fd = ::open("Sapienta.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::ftruncate(fd, kSize), 0); // sparse: it costs no disk
        ::close(fd);
    }
    const QByteArray forged = "0 " + QByteArray::number(kSize + 1) + ' ' + QByteArray::number(kSize) + ':'
                              + QByteArray(32, '0');
    QCOMPARE(setMark(forged), 0);
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    const ChildOutcome outcome = saveInChild({}, kOpeningEntry.toStdString());
    QVERIFY2(outcome.ranToEnd, qPrintable(outcome.how));
    QVERIFY2(outcome.result.ok, outcome.result.reason.c_str());
    // The child's peak counts what it touched itself; reading the file back
    // would add its 400 MB.
    qInfo("the saving process peaked at %ld KiB (this test's own: %ld KiB)", outcome.peakKiB, self.ru_maxrss);
    QVERIFY2(outcome.peakKiB < self.ru_maxrss + 64 * 1024,
             qPrintable(QStringLiteral("the saving process peaked at %1 KiB").arg(outcome.peakKiB)));
    struct stat st {};
    QCOMPARE(::stat("Sapienta.txt", &st), 0);
    QCOMPARE(qint64(st.st_size), kSize + kOpeningEntry.size());
    QVERIFY(!hasMark());
}

// The torn tail is read back through the file itself, by its folder and
// name, not through /proc/self/fd: in a mount namespace without /proc the
// repair still cuts exactly the torn part.
void TestPendingMark::theRepairNeedsNoProc()
{
    if (!marksKept())
        QSKIP("this filesystem keeps no user attributes; saves here go unmarked");
    const QByteArray torn = longEntry(300, u't');
    const QByteArray earlier = tornFile(torn, 51);
    QVERIFY(!earlier.isEmpty());
    ChildSetup setup;
    setup.withoutProc = true;
    const ChildOutcome outcome = saveInChild(setup, kSpaceCitedEntry.toStdString());
    if (outcome.cannotHideProc)
        QSKIP("no mount namespace of its own can be made here (it takes root or user namespaces)");
    QVERIFY2(outcome.ranToEnd, qPrintable(outcome.how));
    QVERIFY2(outcome.result.ok, outcome.result.reason.c_str());
    QCOMPARE(readAll(), earlier + kSpaceCitedEntry);
    QVERIFY(!hasMark());
}

// A file this user may write but not read (mode 0200): where it may end in a
// torn entry, the save cannot check it. It keeps the mark and the bytes, and
// says so rather than bury the torn part under a new entry for good; a save
// that may read the file then takes the part back.
void TestPendingMark::aTornTailThatCannotBeReadKeepsItsMark()
{
    if (::geteuid() != 0)
        QSKIP("a file of another owner's mode takes root to set up (chown); run as root");
    if (!marksKept())
        QSKIP("this filesystem keeps no user attributes; saves here go unmarked");
    const QByteArray torn = longEntry(300, u't');
    const QByteArray earlier = tornFile(torn, 51);
    QVERIFY(!earlier.isEmpty());
    const QByteArray mark = markOf();
    QCOMPARE(::chown("Sapienta.txt", kNobody, kNobody), 0);
    QCOMPARE(::chmod("Sapienta.txt", 0200), 0);
    QCOMPARE(::chmod(".", 0711), 0);
    ChildSetup setup;
    setup.unprivileged = true;
    const ChildOutcome outcome = saveInChild(setup, kSpaceCitedEntry.toStdString());
    QVERIFY2(outcome.ranToEnd, qPrintable(outcome.how));
    QVERIFY(!outcome.result.ok);
    QCOMPARE(QString::fromStdString(outcome.result.reason),
             QStringLiteral("the file may end in part of an entry that a save did not finish, "
                            "and it cannot be read to take that part back"));
    QCOMPARE(readAll(), earlier + torn.left(51));
    QCOMPARE(markOf(), mark);

    // Root may read it: the next save takes the part back and appends.
    const SaveResult r = SavedPassagesFile().append(kSpaceCitedEntry.toStdString());
    QVERIFY2(r.ok, r.reason.c_str());
    QCOMPARE(readAll(), earlier + kSpaceCitedEntry);
    QVERIFY(!hasMark());
}

QTEST_GUILESS_MAIN(TestPendingMark)
#include "tst_savemark.moc"
