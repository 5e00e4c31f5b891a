// Safe writes: temporary file beside the target, fsync, rename; non-regular targets refused.
#include "platform/sicheredatei.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// A missing file yields "<fehlt>" instead of empty content, so a comparison cannot pass by
// accident.
QByteArray lesen(const QString &p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<fehlt>");
}
// Hidden and system entries are listed too, so a leftover temporary file is counted.
QStringList eintraege(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}
} // namespace

TEST(SichereDatei, WritesReplacesAndLeavesNothingBehindWhenAbandoned)
{
    QTemporaryDir tmp;
    const QString p = tmp.filePath("a.csv");
    QString f;
    // On failure the error text in f is printed with the assertion.
    ASSERT_TRUE(DateiSicherSchreiben(p, "eins", &f)) << f.toStdString();
    ASSERT_TRUE(DateiSicherSchreiben(p, "zwei", &f)) << f.toStdString();
    EXPECT_EQ(lesen(p), "zwei");
    {
        // The steps are open, write, and make ready. Leaving the scope without a further step
        // discards the prepared content and removes the temporary file, as the listing after the
        // block shows.
        TSichereDatei d(p);
        ASSERT_TRUE(d.Oeffnen(&f));
        ASSERT_TRUE(d.Schreiben("halb"));
        ASSERT_TRUE(d.Bereitstellen(&f));
        EXPECT_EQ(lesen(p), "zwei"); // ready on the disk, the target not yet touched
    } // abandoned
    EXPECT_EQ(lesen(p), "zwei");
    EXPECT_EQ(eintraege(tmp.path()), QStringList { "a.csv" });
}

TEST(SichereDatei, RefusesTargetsThatAreNoRegularFileAndKeepsThem)
{
    QTemporaryDir tmp;
    const QString fifo = tmp.filePath("rohr");
    // A FIFO is a target that exists but is not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString datei = tmp.filePath("echt.pdf");
    ASSERT_TRUE(DateiSicherSchreiben(datei, "alt", nullptr));
    const QString link = tmp.filePath("verweis.pdf");
    ASSERT_TRUE(QFile::link(datei, link));
    const QString leer = tmp.filePath("insleere.pdf");
    // This link points to a path that does not exist.
    ASSERT_TRUE(QFile::link(tmp.filePath("fehlt"), leer));
    const QString rohrLink = tmp.filePath("rohrverweis");
    ASSERT_TRUE(QFile::link(fifo, rohrLink));

    struct Fall {
        QString ziel;
        const char *grund;
    };
    // Each case pairs a target that must be refused with a phrase the error text must contain.
    const Fall faelle[] = {
        { fifo, "keine gewöhnliche Datei" },
        { QStringLiteral("/dev/full"), "keine gewöhnliche Datei" },
        { tmp.path(), "Verzeichnis" },
        { leer, "fehlende Datei" },
        { rohrLink, "anderes als eine gewöhnliche Datei" },
        { tmp.filePath("fehlt/x.csv"), "kann nicht geschrieben werden" },
    };
    for (const auto &fall : faelle) {
        QString f;
        EXPECT_FALSE(DateiSicherSchreiben(fall.ziel, "neu", &f)) << fall.ziel.toStdString();
        EXPECT_TRUE(f.contains(QString::fromUtf8(fall.grund))) << f.toStdString();
    }
    struct stat st {
    };
    // After the refusals each target keeps its type: /dev/full is still a character device, the
    // FIFO is still a FIFO, and the dangling link is still a link.
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(QFileInfo(leer).isSymLink());

    // a link to a regular file stays a link; the file it points to gets the content
    QString f;
    ASSERT_TRUE(DateiSicherSchreiben(link, "neu", &f)) << f.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(lesen(datei), "neu");
    // The five entries are the FIFO, echt.pdf, verweis.pdf, insleere.pdf and rohrverweis.
    EXPECT_EQ(eintraege(tmp.path()).size(), 5); // no temporary file left behind
}
