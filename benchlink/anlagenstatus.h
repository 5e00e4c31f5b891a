#pragma once
// Plant status, operating mode and the numbered codes of the bench: events 1..20, errors
// 101..199 and warnings 201..299 (fault n = code - 100 / code - 200). Texts, mail switches and
// the ignore list come from section "Errors_and_Events". Everything the status area shows is
// computed here as plain data; the window only paints it.
#include <QString>
#include <QVector>
#include <array>
#include <functional>

// Colours of the status area; ButtonFace is the palette's button colour.
enum class TAnzeigeFarbe { ButtonFace, Red, Yellow, Lime, Gray, Fuchsia, Silver, White, Black };

// Texts and switches of section "Errors_and_Events".
struct TMeldungsTabellen {
    bool MailOnStatuschange = true;
    bool MailOnBAchange = true;
    QString ErrorHeader = QStringLiteral("Fehler an Velka");
    QString WarningHeader = QStringLiteral("Warnung an Velka");
    QString EventHeader = QStringLiteral("Ereignis an Velka");
    QString StatusChangedHeader = QStringLiteral("Anlagenstatus geändert");
    QString BAchangedHeader = QStringLiteral("Betriebsart geändert");
    std::array<QString, 100> Fehlertext; // 1..99
    std::array<QString, 21> Ereignistext; // 1..20
    std::array<bool, 100> MailOnError {}; // 1..99
    std::array<bool, 100> MailOnWarning {}; // 1..99
    std::array<bool, 21> MailOnEvent {}; // 1..20
    std::array<bool, 100> IgnoreError {}; // 1..99

    TMeldungsTabellen(); // the built-in texts and switches
    // Reads the section; missing keys and normalised lists are written back.
    void lesen();
};

QString StandardFehlertext(int n); // built-in fault text 1..99 (empty for the others)
QString StandardEreignistext(int n); // built-in event text 1..20

// Switch lists ("1,0,1,..."): appends "0," while the text is shorter than minLength, then
// replaces the first ",," by ",0,". Entry n (1-based) is on when it reads as the integer 1.
QString SchalterlisteNormalisieren(const QString &text, int minLength);
bool SchalterlisteEintrag(const QString &text, int n);

// The current plant state and what follows from it.
class AnlagenStatus
{
public:
    static QString StatusName(int status); // "Standby", "in Betrieb", "Störung", "HV Test"
    static QString ModusName(int mode); // "Inaktiv", "Kalibrierung", "Vorlauf", "Dauerversuch", "ZTH-Messung"

    TMeldungsTabellen tabellen;
    // Receives every mail request (subject, text).
    std::function<void(const QString &, const QString &)> queueMail;

    int status() const { return m_status; }
    int modus() const { return m_modus; }
    // 0..3 only; a change queues its mail when switched on. true when it changed.
    bool SetPlantStatus(int value);
    bool SetOperatingMode(int value);
    // The close handler sets mode 0 without mail.
    void ResetOperatingModeQuiet() { m_modus = 0; }

    QString CodeText(int code, bool mail);
    QString CodeTextBare(int code) const;
    bool IsIgnored(int code) const;

    int benchCode() const { return m_code; }
    int benchCodePosition() const { return m_position; }
    // From the status record; true when code or position changed (the error label is redrawn).
    bool SetBenchCode(int code, int position);
    void SetBenchCodeOnly(int code) { m_code = code; } // error answer: the position stays
    void ClearBenchCode() { m_code = 0, m_position = 0; }

    // Error label `LABFehler`.
    struct Fehlerlabel {
        QString text;
        TAnzeigeFarbe hintergrund = TAnzeigeFarbe::Red;
        TAnzeigeFarbe schrift = TAnzeigeFarbe::Black;
        bool blinken = false;
    };
    const Fehlerlabel &fehlerlabel() const { return m_label; }
    // Recomputes the label from the bench code, the mode and LIMITS_AKTIV of the loaded test.
    // positionToDevice maps a device position 1..28 to its device number.
    void RedrawErrorLabel(bool limitsAktiv, const std::function<int(int)> &positionToDevice);
    // One tick of the blink timer.
    void BlinkTick();

    // Status label `LabStatus` / mode label `LabBetriebsart`; groups disabled while mode 3.
    struct Statuslabels {
        QString statusText;
        TAnzeigeFarbe statusFarbe = TAnzeigeFarbe::Red;
        bool statusFarbeGesetzt = true; // false: status 3 without "Use_HVModus" keeps the colour
        QString modusText;
        bool gruppenGesperrt = false;
        bool uhrzeitAktiv = true;
    };
    Statuslabels StatusLabels(bool linkUp, bool useHVModus) const;

    // Test panel `Panel_Versuch`.
    struct Testpanel {
        bool sichtbar = false;
        TAnzeigeFarbe farbe = TAnzeigeFarbe::ButtonFace;
        bool farbeGesetzt = true; // false: status 3 leaves the colour as it is
        bool paramButtonRot = false; // status 2: the caption of `BtnParamsenden` turns red
    };
    Testpanel TestPanel(bool benchHasTest, int loadedKey) const;

private:
    int m_status = 0;
    int m_modus = 0;
    int m_code = 0;
    int m_position = 0;
    Fehlerlabel m_label;
};
