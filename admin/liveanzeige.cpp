/*
 * Keeps the live refresh going: a timer owned by this object calls Aktualisieren, which asks the
 * value history, the end-of-life trend and the table of the same test for their new rows,
 * reconnecting first when needed, and then checks through beendet whether the test has ended.
 * Aktualisieren does nothing while a refresh is running or while gesperrt says so. VersuchGeladen
 * and setAn set m_an and m_moeglich. boxenSetzen and anzeigen mirror that state and each outcome
 * into the check boxes and labels of both pages. m_abZyklus moves forward with every end check, so
 * the search for end events covers only recent cycles.
 */
#include "liveanzeige.h"

#include "fbdatabase.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "lebensdauertrend.h"
#include "messtabelle.h"
#include "tdmvelka.h"
#include "versuchskopf.h"
#include "werteverlauf.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>
#include <QTime>
#include <QTimer>

namespace {

constexpr int LogDb = 4; // program log category "DB"

// Ends the running state of a refresh, whatever happened in between.
struct Laeuft {
    bool &f;
    explicit Laeuft(bool &flag)
        : f(flag)
    {
        f = true;
    }
    ~Laeuft() { f = false; }
};

} // namespace

TLiveAnzeige::TLiveAnzeige(TDMVelka *dm, const TVersuchskopfDaten *kopf, QObject *parent)
    : QObject(parent)
    , m_dm(dm)
    , m_kopf(kopf)
    , m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("LiveTimer"));
    connect(m_timer, &QTimer::timeout, this, &TLiveAnzeige::Aktualisieren);
}

int TLiveAnzeige::IntervallS()
{
    // A stored 0 gives 1 s, a stored 7200 gives 3600 s, and a missing key gives 10 s.
    return qBound(
        1, ReadIniInteger(QStringLiteral("Programm"), QStringLiteral("Live_Intervall_s"), 10), 3600);
}

void TLiveAnzeige::setTeile(TWerteverlauf *werte, TLebensdauerTrend *trend, TMesstabelle *tabelle)
{
    m_werte = werte;
    m_trend = trend;
    m_tabelle = tabelle;
    // clicked comes only from the user, not from setChecked, so boxenSetzen can set the boxes
    // without switching live.
    for (QCheckBox *b : { werte ? werte->liveBox() : nullptr, tabelle ? tabelle->chLive() : nullptr })
        if (b)
            connect(b, &QCheckBox::clicked, this, &TLiveAnzeige::setAn);
    boxenSetzen();
}

void TLiveAnzeige::boxenSetzen()
{
    for (QCheckBox *b :
        { m_werte ? m_werte->liveBox() : nullptr, m_tabelle ? m_tabelle->chLive() : nullptr }) {
        if (!b)
            continue;
        // Blocks the box's signals while its state is set from m_an, so setting it from code
        // raises none of them.
        const QSignalBlocker sperre(b);
        b->setChecked(m_an);
        b->setEnabled(m_moeglich);
    }
}

void TLiveAnzeige::anzeigen(const QString &text, bool fehler)
{
    for (QLabel *l :
        { m_werte ? m_werte->liveLabel() : nullptr, m_tabelle ? m_tabelle->liveLabel() : nullptr }) {
        if (!l)
            continue;
        l->setText(text);
        // Errors are shown in red; an empty style sheet returns the label to its normal look.
        l->setStyleSheet(fehler ? QStringLiteral("color: #c00000;") : QString());
    }
}

void TLiveAnzeige::VersuchGeladen()
{
    m_an = false;
    m_timer->stop();
    m_moeglich = false;
    QString text;
    // With no test loaded (no key), the boxes stay disabled and the label stays empty.
    if (m_kopf && m_kopf->AUFTRAGKEY > 0) {
        // End events are looked for from the cycle count stored in the header onwards.
        m_abZyklus = m_kopf->ANZAHLZYKLENBISHER;
        QString fehler;
        // When the database cannot be asked now, live is offered and shows the error itself.
        m_moeglich = !m_kopf->VERSUCHSSTATUS && !beendet(&fehler);
        if (!m_moeglich)
            text = QStringLiteral("Versuch beendet");
    }
    boxenSetzen();
    anzeigen(text, false);
}

void TLiveAnzeige::setAn(bool an)
{
    // Switching on needs a recording test; a click while m_moeglich is false leaves live off and
    // unchecks the box again.
    m_an = an && m_moeglich && m_kopf && m_kopf->AUFTRAGKEY > 0;
    boxenSetzen();
    if (!m_an) {
        m_timer->stop();
        // When the test is not recording, the label keeps its message, for example "Versuch
        // beendet".
        if (m_moeglich)
            anzeigen(QString(), false);
        return;
    }
    const int s = IntervallS();
    // The interval is read at each switch-on, so a changed setting takes effect from the next
    // switch-on.
    m_timer->start(s * 1000);
    anzeigen(QStringLiteral("Live: alle %1 s").arg(s), false);
    // The state of now at once; then every interval.
    QTimer::singleShot(0, this, &TLiveAnzeige::Aktualisieren);
}

bool TLiveAnzeige::beendet(QString *fehler)
{
    FbDatabase &db = m_dm->Db();
    // Without a connection this answers "not ended" and sets an error, so live stays offered and
    // the error is shown.
    if (!db.isConnected()) {
        *fehler = QStringLiteral("Keine Verbindung zur Datenbank");
        return false;
    }
    const qint32 key = m_kopf->AUFTRAGKEY;
    FbQuery kopf(
        db, QStringLiteral("select VERSUCHSSTATUS, ANZAHLZYKLENBISHER from AUFTRAEGE where AUFTRAGKEY = ?"));
    if (!kopf.exec({ key })) {
        *fehler = kopf.lastError();
        return false;
    }
    // When no header row comes back, the test counts as not finished and the counter stays where
    // it was.
    bool status = false;
    qint32 zaehler = m_abZyklus;
    if (kopf.next()) {
        status = kopf.value(0).toInt() > 0;
        zaehler = kopf.value(1).toInt();
    }
    kopf.close();
    if (status)
        return true;
    // Rows come in cycle order: every row stored since the last look is at or after the cycle
    // counter of then (one bounded range of the read-order index).
    FbQuery ende(db,
        QStringLiteral("select first 1 EREIGNIS from MESSDATEN where AUFTRAGKEY = ? and ZYKLUSNR >= ? "
                       "and EREIGNIS in (5, 6)"));
    if (!ende.exec({ key, m_abZyklus })) {
        *fehler = ende.lastError();
        return false;
    }
    const bool gefunden = ende.next();
    ende.close();
    // The counter was read before the search, so rows written during the search have cycles at or
    // above it and are found next time; qMax keeps the start from moving back. Example: with start
    // 1000 and counter 1250, this search covers cycles from 1000 and the next one from 1250.
    m_abZyklus = qMax(m_abZyklus, zaehler);
    return gefunden;
}

void TLiveAnzeige::Aktualisieren()
{
    // A tick that comes during a running refresh, or after live was switched off, does nothing.
    if (m_laeuft || !m_an)
        return;
    if (gesperrt && gesperrt())
        return;
    // Without a test, live is switched off instead of being tried again.
    if (!m_kopf || m_kopf->AUFTRAGKEY <= 0) {
        setAn(false);
        return;
    }
    const Laeuft laeuft(m_laeuft);
    QStringList fehler;
    int neu = 0;
    // A part that returns a negative count adds its error text. neu becomes the largest count,
    // e.g. 12, 12 and 36 new rows give 36.
    auto teil = [&](int n, const QString &f) {
        if (n < 0)
            fehler << f;
        neu = qMax(neu, n);
    };
    // A lost connection is reopened once per tick; if that fails, no part is asked and the
    // connection error is shown.
    if (!m_dm->Db().isConnected() && !m_dm->Db().connect(m_dm->VerbindungsParameter())) {
        fehler << m_dm->Db().lastError();
    } else {
        QString f;
        if (m_werte) {
            const int n = m_werte->LiveNachladen(&f);
            teil(n, f);
        }
        if (m_trend) {
            f.clear();
            const int n = m_trend->LiveNachladen(&f);
            teil(n, f);
        }
        // The table is refreshed only while it shows this test; a table opened for another test is
        // left alone.
        if (m_tabelle && m_tabelle->modell()->istOffen()
            && m_tabelle->modell()->auftragKey() == m_kopf->AUFTRAGKEY) {
            // A view that showed the last row keeps showing it.
            QScrollBar *leiste = m_tabelle->grid()->verticalScrollBar();
            const bool unten = leiste->value() == leiste->maximum();
            const int n = m_tabelle->modell()->nachladen();
            teil(n, m_tabelle->modell()->lastError());
            if (n > 0 && unten)
                m_tabelle->grid()->scrollToBottom();
        }
        // The end check runs only when every part succeeded.
        if (fehler.isEmpty()) {
            f.clear();
            if (beendet(&f)) {
                m_letzteNeue = neu;
                // m_moeglich is cleared before setAn(false), so setAn disables the boxes and
                // leaves the label free for the message below.
                m_moeglich = false;
                setAn(false);
                anzeigen(QStringLiteral("Versuch beendet – Live aus"), false);
                return;
            }
            if (!f.isEmpty())
                fehler << f;
        }
    }
    m_letzteNeue = neu;
    const QString zeit = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    if (!fehler.isEmpty()) {
        const QString text = fehler.constFirst().section(QLatin1Char('\n'), 0, 0).trimmed();
        // The same first error line is logged once per burst; a successful tick clears it, so a
        // recurrence is logged again.
        if (text != m_letzterFehler)
            WriteProgramLog(LogDb, QStringLiteral("Live: ") + text);
        m_letzterFehler = text;
        anzeigen(QStringLiteral("Live: Datenbankfehler (%1): %2").arg(zeit, text), true);
        return;
    }
    m_letzterFehler.clear();
    anzeigen(QStringLiteral("Live (%1): %2 neue Datensätze").arg(zeit).arg(neu), false);
}
