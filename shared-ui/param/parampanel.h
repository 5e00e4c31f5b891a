#pragma once
// The parameter editor both main windows carry on their first page: the caption panel
// `Panel_VParameter` with the set-points of the test and `Panel_VLimits` with the supervision
// limits, the three device-assignment grids, the conversions between the window's working record
// and the controls (RecToAnz / AnzToRec), the layout pass UpdateParamLayout, validation and the
// change tracking of the window (admin: save/discard buttons; client: red caption and save timer).
#include "paramrules.h"
#include "versuchskopf.h"

#include <QHash>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class TCaptionPanel;
class TNumEdit;
class TLed;

class TParamPanel : public QWidget
{
    Q_OBJECT
public:
    // client = the bench program's variant (its names, Panel_Versuch, save timer).
    explicit TParamPanel(bool client, QWidget *parent = nullptr);

    bool istClient() const { return m_client; }
    TVersuchskopfDaten &record() { return m_rec; }
    const TVersuchskopfDaten &record() const { return m_rec; }

    // Start-up, in this order: the positions and sizes that follow from the feature switches and
    // device counts (heating row, control group height) before the screen-layout pass, so that
    // its stored positions override them; after it, at activation, the feature switches and
    // device grids, then the special minima and the stored absolute limit ranges.
    void PositionenVorbereiten(const TProgrammOptionen &o, const std::array<int, 3> &bauteile);
    void FeaturesAnwenden(const TProgrammOptionen &o, const std::array<int, 3> &bauteile);
    void ModiFuellen(const QStringList &eintraege);
    // Selects the mode in Ed_Regelung; a mode the installation does not offer is shown by its
    // name behind the offered ones.
    void ModusZeigen(QChar modus);
    void BauteilartenFuellen(const QVector<TBauteilartEintrag> &arten);
    void KuehlsystemWerteSetzen(const QVector<int> &werte);
    void MinimaUebernehmen();

    // Record <-> controls.
    void RecToAnz();
    void AnzToRec();
    // The layout pass; applyMaster only matters in the client.
    void UpdateParamLayout(bool applyMaster = false);
    void FormatLimitFields();

    // Flags of the window.
    void setLoading(bool on) { m_loading = on; }
    bool loading() const { return m_loading; }
    bool updating() const { return m_updating; }
    void setAktiviert(bool on) { m_aktiviert = on; } // client: first activation done
    void setEditierbar(bool on) { m_editierbar = on; } // admin: test without cycles
    bool editierbar() const { return m_editierbar; }
    bool kommentarGeaendert() const { return m_kommentarGeaendert; }
    void setKommentarGeaendert(bool on) { m_kommentarGeaendert = on; }

    // Client: while the bench runs the endurance test (operating mode 3) every group of the panel
    // and the comment are locked.
    void GruppenSperren(bool gesperrt);
    bool gruppenGesperrt() const { return m_gesperrt; }

    // Reference values of the displayed test: loaded with the test (client) or taken from its
    // measurements once; the mark belongs to the test it was set for.
    void ReferenzwerteVorhandenMerken(bool vorhanden) { m_refKey = vorhanden ? m_rec.AUFTRAGKEY : 0; }
    bool referenzwerteVorhanden() const { return m_rec.AUFTRAGKEY > 0 && m_refKey == m_rec.AUFTRAGKEY; }

    // The working record as loaded or last saved: "Verwerfen" returns to it. The window calls
    // this after a successful save.
    void StandMerken();

    // After a test has been loaded: flags, controls and the layout pass (applyMaster in the client).
    void VersuchAngezeigt();

    // Remembered minima (start-up, after "Eingaben").
    double mindestLaststrom() const { return m_minLaststrom; }
    double mindestLastdauer(int s) const { return m_minLastdauer[qBound(1, s, 3) - 1]; }
    TAbsBereich absBereich(const QString &key) const { return m_absBereich.value(key); }

    // Controls by object name (for the window and tests).
    QWidget *feld(const QString &name) const;
    TNumEdit *num(const QString &name) const;
    QCheckBox *check(const QString &name) const;
    QComboBox *pick(const QString &name) const;
    QTableWidget *grid(int strang) const { return m_grids[qBound(1, strang, 3) - 1]; }
    TCaptionPanel *panelVParameter() const { return m_panelParam; }
    TCaptionPanel *panelVLimits() const { return m_panelLimits; }
    QWidget *panelVersuch() const { return m_panelVersuch; } // client only
    QPushButton *btnSpeichern() const { return m_btnSpeichern; } // admin only
    QPushButton *btnVerwerfen() const { return m_btnVerwerfen; } // admin only
    QTimer *savetimer() const { return m_savetimer; } // client only
    QComboBox *lookupVersuchsnr() const { return m_lookup; }
    QPlainTextEdit *kommentar() const { return m_kommentar; }
    QPlainTextEdit *statistikMemo() const { return m_statistik; } // admin only
    const QVector<int> &kuehlsystemWerte() const { return m_kuehlWerte; }

    // Change handler of every parameter and limit control (public for the window's own fields).
    void ChangeEditData();
    void ChangeOnExit(); // client: leaving Ed_Regelung

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

signals:
    void parameterGeaendert(); // client: paint the send button red
    void speichernAngefordert(); // admin: Btn_Speichern; client: save timer fired
    void limitLinienAktualisieren(); // the value-history charts redraw their limit lines

private:
    void aufbauen();
    void kopfAufbauen(QWidget *p);
    void steuerungAufbauen(QWidget *g);
    void messungAufbauen(QWidget *g);
    void temperaturAufbauen(QWidget *g);
    void regelungAufbauen(QWidget *g, QWidget *bcegh);
    void zthAufbauen(QWidget *g);
    void limitsAufbauen(QWidget *p);
    void versuchAufbauen();
    void verbinden();
    void gridZelleGeaendert(int strang, int row, int col);
    QString laststromPruefen(double &wert);
    void gatetestGeklickt(bool checked);
    void vgethGeklickt(QCheckBox *box);
    bool gemeinsamesKuehlsystemGewaehlt() const;
    QChar modusGewaehlt() const;
    std::array<double, 3> lastdauern() const;
    void sichtbar(const QString &name, bool on);
    void aktiv(const QString &name, bool on);
    QString n(const char *adminName) const; // window's name of a control

    TNumEdit *neuNum(QWidget *p, const QString &name, int x, int y, int w, const QString &format, double min,
        double max, double def, int tag = 0);
    QLabel *neuLab(
        QWidget *p, const QString &name, const QString &text, int x, int y, int w = 0, int tag = 0);
    QCheckBox *neuCheck(
        QWidget *p, const QString &name, const QString &text, int x, int y, int w, int tag = 0);
    QComboBox *neuPick(
        QWidget *p, const QString &name, const QStringList &items, int x, int y, int w, int tag = 0);
    QSpinBox *neuSpin(QWidget *p, const QString &name, int x, int y, int w, int min, int max, int def);
    void registrieren(QWidget *w, const QString &name, int tag);

    bool m_client;
    TVersuchskopfDaten m_rec;
    TVersuchskopfDaten m_gespeichert;
    TProgrammOptionen m_opt;
    std::array<int, 3> m_bauteile { { 8, 8, 8 } };
    QMap<QString, bool> m_featureSichtbar;
    QHash<QString, QWidget *> m_felder;
    std::array<QTableWidget *, 3> m_grids {};
    TCaptionPanel *m_panelParam = nullptr;
    TCaptionPanel *m_panelLimits = nullptr;
    QWidget *m_panelVersuch = nullptr;
    QPushButton *m_btnSpeichern = nullptr;
    QPushButton *m_btnVerwerfen = nullptr;
    QTimer *m_savetimer = nullptr;
    QComboBox *m_lookup = nullptr;
    QPlainTextEdit *m_kommentar = nullptr;
    QPlainTextEdit *m_statistik = nullptr;
    QVector<int> m_kuehlWerte;
    QHash<QString, TAbsBereich> m_absBereich;
    double m_minLaststrom = 20;
    std::array<double, 3> m_minLastdauer { { 0.2, 0.2, 0.2 } };
    bool m_loading = true;
    bool m_updating = false;
    bool m_aktiviert = false;
    bool m_editierbar = true;
    bool m_kommentarGeaendert = false;
    bool m_gesperrt = false;
    int m_modiAngeboten = 0; // items of Ed_Regelung the installation offers
    qint32 m_refKey = 0; // test whose reference values are present
};
