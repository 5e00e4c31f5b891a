/*
 * Keeps the plant's message tables (fault and event texts, mail and ignore switches) and turns the
 * stored plant state into texts, mails and display colours. TMeldungsTabellen starts from built-in
 * defaults, and its lesen() overrides them from the "Errors_and_Events" ini section. AnlagenStatus
 * reads those tables: the status and mode setters and CodeText call queueMail when the matching
 * switch is on, while RedrawErrorLabel, BlinkTick, StatusLabels and TestPanel derive display state
 * from the stored status, mode, code and position. Codes 1–20 are events, 101–199 errors and
 * 201–299 warnings; errors and warnings index the same fault table by code minus 100 or 200.
 */
#include "anlagenstatus.h"

#include "korvlib_ini.h"

namespace {

const QString kSection = QStringLiteral("Errors_and_Events");

// Zero-pads to two digits, e.g. 7 → "07", so the keys read "Fehlertext_07"; the callers' loops
// never pass more than 99.
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

// Numbers without a built-in text (0, 19, 28 and up) give an empty string, which the constructor
// and lesen() take to mean "no mail by default".
QString StandardFehlertext(int n)
{
    switch (n) {
    case 1:
        return QStringLiteral("Fehler beim Speichern");
    case 2:
        return QStringLiteral("Fehler in Anlage");
    case 3:
        return QStringLiteral("Fehler Canbus");
    case 4:
        return QStringLiteral("Kein Versuch");
    case 5:
        return QStringLiteral("Fehler beim Lesen");
    case 6:
        return QStringLiteral("Falsche Betriebsart");
    case 7:
        return QStringLiteral("Keine Daten");
    case 8:
        return QStringLiteral("Fehler bei Dü");
    case 9:
        return QStringLiteral("Kein Profil");
    case 10:
        return QStringLiteral("Temp overflow");
    case 11:
        return QStringLiteral("VM overflow");
    case 12:
        return QStringLiteral("VF overflow");
    case 13:
        return QStringLiteral("Delta I overflow");
    case 14:
        return QStringLiteral("VGate overflow");
    case 15:
        return QStringLiteral("IGate overflow");
    case 16:
        return QStringLiteral("Delta tVM overflow");
    case 17:
        return QStringLiteral("Rth overflow");
    case 18:
        return QStringLiteral("Fehler Gatetest");
    case 20:
        return QStringLiteral("Rauchalarm");
    case 21:
        return QStringLiteral("LAUDA");
    case 22:
        return QStringLiteral("Netzteil");
    case 23:
        return QStringLiteral("Druckluft");
    case 24:
        return QStringLiteral("Kühlsystem");
    case 25:
        return QStringLiteral("Durchfluss");
    case 26:
        return QStringLiteral("RS232");
    case 27:
        return QStringLiteral("Wasseralarm");
    default:
        return QString();
    }
}

QString StandardEreignistext(int n)
{
    switch (n) {
    case 1:
        return QStringLiteral("Vorlauf Start");
    case 2:
        return QStringLiteral("Versuch Start");
    case 3:
        return QStringLiteral("Eichkurve Start");
    case 4:
        return QStringLiteral("DZyklus");
    case 5:
        return QStringLiteral("VersuchsEnde Dauer");
    case 6:
        return QStringLiteral("VersuchsEnde User");
    case 7:
        return QStringLiteral("User Reset");
    case 8:
        return QStringLiteral("User Stop ");
    case 9:
        return QStringLiteral("Stop on Error");
    case 10:
        return QStringLiteral("Vg Nachsteuern");
    case 11:
        return QStringLiteral("Anlage Neustart");
    case 13:
        return QStringLiteral("Zth Messung");
    default:
        return QString();
    }
}

// Pads with "0," until the text has at least minLength characters, e.g. "1," with minLength 6 →
// "1,0,0,". 198 is 99 entries of "x," and 40 is 20 entries. Only the first empty entry ",," is
// filled with 0, e.g. "1,,,1" → "1,0,,1".
QString SchalterlisteNormalisieren(const QString &text, int minLength)
{
    QString s = text;
    while (s.size() < minLength)
        s += QStringLiteral("0,");
    const int at = s.indexOf(QStringLiteral(",,"));
    if (at >= 0)
        s.replace(at, 2, QStringLiteral(",0,"));
    return s;
}

// n is 1-based. The entry counts as on only when the nth comma-separated field parses as the
// integer 1: with "0,1,0", n = 2 gives true, while n = 4, a blank field or "2" give false.
bool SchalterlisteEintrag(const QString &text, int n)
{
    if (n < 1)
        return false;
    const QStringList parts = text.split(QLatin1Char(','));
    if (n > parts.size())
        return false;
    bool ok = false;
    const int v = parts.at(n - 1).trimmed().toInt(&ok);
    return ok && v == 1;
}

// Indices 1–99 and 1–20 are used and index 0 never is. Mail on error and on warning starts on for
// every fault that has a standard text. Fault 7 ("Keine Daten") starts ignored, as in the
// Ignore_Errors default in lesen().
TMeldungsTabellen::TMeldungsTabellen()
{
    for (int n = 1; n <= 99; ++n) {
        Fehlertext[size_t(n)] = StandardFehlertext(n);
        MailOnError[size_t(n)] = MailOnWarning[size_t(n)] = !Fehlertext[size_t(n)].isEmpty();
    }
    for (int n = 1; n <= 20; ++n)
        Ereignistext[size_t(n)] = StandardEreignistext(n);
    IgnoreError[7] = true;
}

// The order matters: the fault texts are read first because faultDefaults is built from them. A
// fault that gets a text only from the ini file is therefore mailed by default, and one whose text
// is set empty is not.
void TMeldungsTabellen::lesen()
{
    MailOnStatuschange = ReadIniBool(kSection, QStringLiteral("Mail_on_Statuschange"), true);
    MailOnBAchange = ReadIniBool(kSection, QStringLiteral("Mail_on_BAchange"), true);
    ErrorHeader = ReadIniString(kSection, QStringLiteral("ErrorHeader"), QStringLiteral("Fehler an Velka"));
    WarningHeader
        = ReadIniString(kSection, QStringLiteral("WarningHeader"), QStringLiteral("Warnung an Velka"));
    EventHeader = ReadIniString(kSection, QStringLiteral("EventHeader"), QStringLiteral("Ereignis an Velka"));
    StatusChangedHeader = ReadIniString(
        kSection, QStringLiteral("StatusChangedHeader"), QStringLiteral("Anlagenstatus geändert"));
    BAchangedHeader
        = ReadIniString(kSection, QStringLiteral("BAchangedHeader"), QStringLiteral("Betriebsart geändert"));

    QString faultDefaults;
    for (int n = 1; n <= 99; ++n) {
        Fehlertext[size_t(n)]
            = ReadIniString(kSection, QStringLiteral("Fehlertext_") + twoDigits(n), StandardFehlertext(n));
        faultDefaults += Fehlertext[size_t(n)].isEmpty() ? QStringLiteral("0,") : QStringLiteral("1,");
    }
    // Each list is written back in its normalised form, so after the first run the ini file holds
    // the padded list.
    auto readList = [](const QString &key, const QString &def, int minLength) {
        const QString s = SchalterlisteNormalisieren(ReadIniString(kSection, key, def), minLength);
        WriteIniString(kSection, key, s);
        return s;
    };
    const QString warnings = readList(QStringLiteral("Mail_On_Warnings"), faultDefaults, 198);
    const QString errors = readList(QStringLiteral("Mail_On_Errors"), faultDefaults, 198);
    for (int n = 1; n <= 99; ++n) {
        MailOnWarning[size_t(n)] = SchalterlisteEintrag(warnings, n);
        MailOnError[size_t(n)] = SchalterlisteEintrag(errors, n);
    }
    // Events default to all switches off: 20 entries of "0,", which is exactly the 40 characters
    // the normalisation asks for.
    QString eventDefaults;
    for (int n = 1; n <= 20; ++n)
        eventDefaults += QStringLiteral("0,");
    const QString events = readList(QStringLiteral("Mail_On_Events"), eventDefaults, 40);
    for (int n = 1; n <= 20; ++n) {
        MailOnEvent[size_t(n)] = SchalterlisteEintrag(events, n);
        Ereignistext[size_t(n)] = ReadIniString(
            kSection, QStringLiteral("Ereignistext_") + twoDigits(n), StandardEreignistext(n));
    }
    // The default has 28 entries with only the seventh set, matching the constructor;
    // normalisation pads it to 198 characters.
    const QString ignore = readList(QStringLiteral("Ignore_Errors"),
        QStringLiteral("0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"), 198);
    for (int n = 1; n <= 99; ++n)
        IgnoreError[size_t(n)] = SchalterlisteEintrag(ignore, n);
}

QString AnlagenStatus::StatusName(int status)
{
    switch (status) {
    case 0:
        return QStringLiteral("Standby");
    case 1:
        return QStringLiteral("in Betrieb");
    case 2:
        return QStringLiteral("Störung");
    case 3:
        return QStringLiteral("HV Test");
    default:
        return QString();
    }
}

QString AnlagenStatus::ModusName(int mode)
{
    switch (mode) {
    case 0:
        return QStringLiteral("Inaktiv");
    case 1:
        return QStringLiteral("Kalibrierung");
    case 2:
        return QStringLiteral("Vorlauf");
    case 3:
        return QStringLiteral("Dauerversuch");
    case 4:
        return QStringLiteral("ZTH-Messung");
    default:
        return QString();
    }
}

// Returns false and sends nothing when the value is unchanged or outside 0–3, so callers can read
// the result as "status changed". A mail goes out only when the switch is on and queueMail is set.
bool AnlagenStatus::SetPlantStatus(int value)
{
    if (value == m_status || value < 0 || value > 3)
        return false;
    m_status = value;
    if (tabellen.MailOnStatuschange && queueMail)
        queueMail(tabellen.StatusChangedHeader, QStringLiteral("Anlagenstatus: ") + StatusName(value));
    return true;
}

// Follows the same rule as SetPlantStatus: only a change within 0–3 is stored and can trigger a
// mail.
bool AnlagenStatus::SetOperatingMode(int value)
{
    if (value == m_modus || value < 0 || value > 3)
        return false;
    m_modus = value;
    if (tabellen.MailOnBAchange && queueMail)
        queueMail(tabellen.BAchangedHeader, QStringLiteral("Betriebsart: ") + ModusName(value));
    return true;
}

// Example: code 105 gives "Fehler " plus Fehlertext[5] and mails it under ErrorHeader if
// MailOnError[5] is on. Code 205 uses the same text with "Warnung " and MailOnWarning[5]. Codes
// outside the three ranges, including 100 and 200, return an empty text and never mail.
QString AnlagenStatus::CodeText(int code, bool mail)
{
    QString text;
    QString subject;
    bool send = false;
    if (code >= 1 && code <= 20) {
        text = tabellen.Ereignistext[size_t(code)];
        send = tabellen.MailOnEvent[size_t(code)];
        subject = tabellen.EventHeader;
    } else if (code >= 101 && code <= 199) {
        text = QStringLiteral("Fehler ") + tabellen.Fehlertext[size_t(code - 100)];
        send = tabellen.MailOnError[size_t(code - 100)];
        subject = tabellen.ErrorHeader;
    } else if (code >= 201 && code <= 299) {
        text = QStringLiteral("Warnung ") + tabellen.Fehlertext[size_t(code - 200)];
        send = tabellen.MailOnWarning[size_t(code - 200)];
        subject = tabellen.WarningHeader;
    }
    if (mail && send && queueMail)
        queueMail(subject, text);
    return text;
}

// Same lookup as CodeText, but with no prefix and no mail, so it can be called on every redraw.
QString AnlagenStatus::CodeTextBare(int code) const
{
    if (code >= 1 && code <= 20)
        return tabellen.Ereignistext[size_t(code)];
    if (code >= 101 && code <= 199)
        return tabellen.Fehlertext[size_t(code - 100)];
    if (code >= 201 && code <= 299)
        return tabellen.Fehlertext[size_t(code - 200)];
    return QString();
}

// Events are never ignored. An error and a warning with the same number share one IgnoreError
// switch.
bool AnlagenStatus::IsIgnored(int code) const
{
    if (code >= 101 && code <= 199)
        return tabellen.IgnoreError[size_t(code - 100)];
    if (code >= 201 && code <= 299)
        return tabellen.IgnoreError[size_t(code - 200)];
    return false;
}

// Only stores the values and reports whether they changed; the label changes only when
// RedrawErrorLabel is called afterwards.
bool AnlagenStatus::SetBenchCode(int code, int position)
{
    if (code == m_code && position == m_position)
        return false;
    m_code = code;
    m_position = position;
    return true;
}

// A code above 0 that is not ignored is shown in a colour by range, plus the device decoded from
// the position. Position 205 or 105 gives device 5, positions 1–28 go through positionToDevice,
// and 29–100 give 0. An ignored or negative code leaves the label as it was. With code 0, the
// "inactive" warning appears only when limitsAktiv is false: steady in mode 2 and blinking in mode
// 3.
void AnlagenStatus::RedrawErrorLabel(bool limitsAktiv, const std::function<int(int)> &positionToDevice)
{
    const QString inaktiv = QStringLiteral("Versuchsüberwachung inaktiv!");
    if (m_code > 0 && !IsIgnored(m_code)) {
        if (m_code > 200)
            m_label.hintergrund = TAnzeigeFarbe::Yellow;
        else if (m_code > 100)
            m_label.hintergrund = TAnzeigeFarbe::Red;
        else
            m_label.hintergrund = TAnzeigeFarbe::ButtonFace;
        QString text = CodeTextBare(m_code);
        if (m_position > 0) {
            int device = 0;
            if (m_position >= 200)
                device = m_position - 200;
            else if (m_position >= 101)
                device = m_position - 100;
            else if (m_position <= 28)
                device = positionToDevice ? positionToDevice(m_position) : m_position;
            text += QLatin1Char(' ') + QString::number(device);
        }
        m_label.text = text;
    } else if (m_code == 0) {
        if (m_modus == 2 && !limitsAktiv) {
            m_label.hintergrund = TAnzeigeFarbe::Red;
            m_label.schrift = TAnzeigeFarbe::White;
            m_label.text = inaktiv;
            m_label.blinken = false;
        } else if (m_modus != 3 || limitsAktiv) {
            m_label.text.clear();
            m_label.hintergrund = TAnzeigeFarbe::ButtonFace;
            m_label.blinken = false;
        } else {
            m_label.hintergrund = TAnzeigeFarbe::Red;
            m_label.schrift = TAnzeigeFarbe::White;
            m_label.text = inaktiv;
            m_label.blinken = true;
        }
    }
}

// While blinking, each call swaps between white on red and red on button face; any other font
// colour is left alone and stops the alternation.
void AnlagenStatus::BlinkTick()
{
    if (!m_label.blinken)
        return;
    if (m_label.schrift == TAnzeigeFarbe::White) {
        m_label.schrift = TAnzeigeFarbe::Red;
        m_label.hintergrund = TAnzeigeFarbe::ButtonFace;
    } else if (m_label.schrift == TAnzeigeFarbe::Red) {
        m_label.schrift = TAnzeigeFarbe::White;
        m_label.hintergrund = TAnzeigeFarbe::Red;
    }
}

// When the link is down, "Offline" is returned at once, with no status or mode text. Status 3 (HV
// test) is yellow, statusFarbeGesetzt follows useHVModus, and no mode text is shown. Groups are
// locked in mode 3.
AnlagenStatus::Statuslabels AnlagenStatus::StatusLabels(bool linkUp, bool useHVModus) const
{
    Statuslabels l;
    if (!linkUp) {
        l.statusText = QStringLiteral("Offline");
        l.statusFarbe = TAnzeigeFarbe::Red;
        l.uhrzeitAktiv = false;
        return l;
    }
    l.statusText = StatusName(m_status);
    switch (m_status) {
    case 0:
        l.statusFarbe = TAnzeigeFarbe::ButtonFace;
        break;
    case 1:
        l.statusFarbe = TAnzeigeFarbe::Lime;
        break;
    case 2:
        l.statusFarbe = TAnzeigeFarbe::Red;
        break;
    default:
        l.statusFarbe = TAnzeigeFarbe::Yellow;
        l.statusFarbeGesetzt = useHVModus;
        break;
    }
    l.modusText = m_status == 3 ? QString() : ModusName(m_modus);
    l.gruppenGesperrt = m_modus == 3;
    return l;
}

// On a bench without a test, the panel shows only for a loaded key of 1 or more. With status 1 the
// colour follows the mode. Status 3 and unknown values leave the colour unset through farbeGesetzt
// = false.
AnlagenStatus::Testpanel AnlagenStatus::TestPanel(bool benchHasTest, int loadedKey) const
{
    Testpanel p;
    if (!benchHasTest) {
        p.sichtbar = loadedKey >= 1;
        p.farbe = TAnzeigeFarbe::ButtonFace;
        return p;
    }
    p.sichtbar = true;
    switch (m_status) {
    case 0:
        p.farbe = TAnzeigeFarbe::Silver;
        break;
    case 1:
        switch (m_modus) {
        case 0:
            p.farbe = TAnzeigeFarbe::Gray;
            break;
        case 1:
            p.farbe = TAnzeigeFarbe::Fuchsia;
            break;
        case 2:
            p.farbe = TAnzeigeFarbe::Yellow;
            break;
        default:
            p.farbe = TAnzeigeFarbe::Lime;
            break;
        }
        break;
    case 2:
        p.farbe = TAnzeigeFarbe::Red;
        p.paramButtonRot = true;
        break;
    default:
        p.farbeGesetzt = false;
        break;
    }
    return p;
}
