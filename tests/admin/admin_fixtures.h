#pragma once
// The admin window as the program builds it (window, data module on a new embedded database in a
// temporary directory, forms, workflows, first activation), with helpers that store tests and
// measurement rows the way the client would have stored them.
#include "adminanbindung.h"
#include "fbdatabase.h"
#include "operatorprompt.h"
#include "tdmvelka.h"
#include "tfoadmin.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class AdminFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Settings text appended to the fixture's settings file before the start.
    virtual QString zusatzEinstellungen() const { return QString(); }
    // Data module first (creates the database), then tests can be stored before the window starts.
    void datenmodulStarten();
    void fensterStarten();
    void programmStarten()
    {
        datenmodulStarten();
        fensterStarten();
    }

    // Stores a test (all active devices occupied) and returns its key.
    qint32 versuchAnlegen(const QString &nr, qint32 zyklen = 0, qint32 datensaetze = 0);
    // Measurement rows: for each cycle ab..zyklen one event-4 row per device, plus one event row
    // (EREIGNIS 7, device 0) every 10th cycle. One transaction.
    void messdatenEinfuegen(
        qint32 key, int zyklen, const QVector<int> &bauteile, const QString &ereignistext = {}, int ab = 1);
    void akkurveEinfuegen(qint32 key, int bauteil, int zth);
    qint64 anzahl(const QString &sql, const QVariantList &params = {});

    // A picture of the main window (sized to a 1366 × 768 screen) with `w` on screen, saved as
    // <build>/screenshots/admin_<name>.png; false when it was not written.
    bool BildAblegen(QWidget *w, const QString &name);

    // Answers the next modal dialog (once shown) with the given action.
    void modalBeantworten(std::function<void(QWidget *)> aktion, int maxMs = 5000);

    static QString iniVorlage();
    TAdminAnbindung *anbindung() const { return window->anbindung(); }
    QStringList texte(const char *art) const { return prompt.texts(QString::fromLatin1(art)); }

    QTemporaryDir tmp;
    ScriptedPrompt prompt;
    std::unique_ptr<TFoAdmin> window;
    std::unique_ptr<TDMVelka> dm;
    std::unique_ptr<FbDatabase> db; // a second connection of the test
    QList<QPointer<QTimer>> m_warter; // pending dialog answers, dropped at the end of a test
};
