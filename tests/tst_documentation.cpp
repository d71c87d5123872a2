// Where the About box and --help send the reader: a README that is there, in
// the order installed program, source tree, configured prefix, else the manual
// page. Each row lays out real files in a scratch folder.
#include "app/documentation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using sapienta::DocumentationPlaces;

class TestDocumentation : public QObject {
    Q_OBJECT
private slots:
    void findsTheFirstReadmeThatIsThere_data();
    void findsTheFirstReadmeThatIsThere();
    void thisProgramNamesAFileThatExists();
};

namespace {

// Names in a scratch folder: the installed program and its README, a source
// tree's README, the README under the configured prefix.
constexpr char kExe[] = "prefix/bin/sapienta";
constexpr char kBeside[] = "prefix/share/doc/sapienta/README.md";
constexpr char kTree[] = "src/README.md";
constexpr char kConfigured[] = "usr/share/doc/sapienta/README.md";

void makeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("# Sapienta\n");
}

} // namespace

void TestDocumentation::findsTheFirstReadmeThatIsThere_data()
{
    QTest::addColumn<QStringList>("present");   // files made in the scratch folder
    QTest::addColumn<bool>("packageBuild");     // no source tree compiled in
    QTest::addColumn<QString>("expected");      // relative to the folder, or "man sapienta"

    const QString beside = kBeside, tree = kTree, configured = kConfigured;
    QTest::newRow("installed, source tree too") << QStringList{beside, tree, configured} << false << beside;
    QTest::newRow("installed at another prefix") << QStringList{beside} << true << beside;
    QTest::newRow("run from the build tree") << QStringList{tree, configured} << false << tree;
    QTest::newRow("package build run from its tree") << QStringList{configured} << true << configured;
    QTest::newRow("source tree gone") << QStringList{configured} << false << configured;
    QTest::newRow("no README anywhere") << QStringList{} << false << QStringLiteral("man sapienta");
    // A folder of the README's name is no README.
    QTest::newRow("README is a folder") << QStringList{beside + "/x"} << true << QStringLiteral("man sapienta");
}

void TestDocumentation::findsTheFirstReadmeThatIsThere()
{
    QFETCH(QStringList, present);
    QFETCH(bool, packageBuild);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = QDir(dir.path()).canonicalPath();
    makeFile(root + "/" + kExe);
    for (const QString &name : present)
        makeFile(root + "/" + name);

    const DocumentationPlaces places{
        (root + "/" + kExe).toStdString(),
        "../share/doc/sapienta/README.md",
        (root + "/" + kConfigured).toStdString(),
        packageBuild ? std::filesystem::path() : std::filesystem::path((root + "/" + kTree).toStdString()),
    };
    const QString found = QString::fromStdString(sapienta::findDocumentation(places));
    QCOMPARE(found, expected.startsWith("man ") ? expected : root + "/" + expected);
}

void TestDocumentation::thisProgramNamesAFileThatExists()
{
    // The test runs from the build tree, so the source tree's README is there.
    const QString found = QString::fromStdString(sapienta::documentation());
    QVERIFY2(found.endsWith("/README.md") && QFileInfo(found).isFile(), qPrintable(found));
}

QTEST_APPLESS_MAIN(TestDocumentation)
#include "tst_documentation.moc"
