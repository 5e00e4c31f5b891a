/*
 * Parses the fields of a status record into a TStatussatz and hands its device block on to a
 * device's live values. StatussatzLesen reads fixed field positions: the bench clock and plant
 * state, the CAN line and LED pattern, the cooling-system flags of field 16, the device block of
 * fields 22..54, then plant, string and branch values from field 57 on. The bench link reuses one
 * TStatussatz for every record, so fields left unread keep the previous record's values.
 * LivewerteUebernehmen copies the block while keeping the values this record did not carry.
 */
#include "statussatz.h"

#include <cmath>
#include <cstring>

namespace {

// Returns whether the 1-based character pos1 is '1'. It clears ok when the position lies past n or
// the character is neither '0' nor '1', and never sets it back to true, so one ok collects the
// result of several calls.
bool strictFlag(const char *s, int n, int pos1, bool &ok)
{
    if (pos1 > n) {
        ok = false;
        return false;
    }
    const char c = s[pos1 - 1];
    if (c != '0' && c != '1')
        ok = false;
    return c == '1';
}

} // namespace

void StatussatzLesen(const BenchFields &f, bool useTempCD, bool useSolltemp, TStatussatz &z)
{
    int n = 0;
    const char *clock = f.data(1, &n);
    z.Uhrzeit = f.dateTime(1);
    {
        // Positions outside 1..n give a null QChar, which is skipped, so a short clock text yields
        // fewer digits rather than an out-of-range read.
        auto at = [&](int pos1) {
            return (pos1 >= 1 && pos1 <= n) ? QChar::fromLatin1(clock[pos1 - 1]) : QChar();
        };
        z.UhrzeitText.clear();
        // Takes the characters n-5, n-4 and n-3, n-2, leaving out the last one: a field "123456"
        // gives "12:34".
        for (QChar c : { at(n - 5), at(n - 4) })
            if (!c.isNull())
                z.UhrzeitText += c;
        z.UhrzeitText += QLatin1Char(':');
        for (QChar c : { at(n - 3), at(n - 2) })
            if (!c.isNull())
                z.UhrzeitText += c;
    }
    z.Anlagenstatus = f.toInt(2);
    z.Betriebsart = f.toInt(3);
    z.Netzteile = f.toInt(5);
    z.BenchKey = f.toInt(6);
    z.Kalibrierstatus = f.toInt(7);
    z.AktiverStrang = f.toInt(9);
    z.AktivesBauteil = f.toInt(10);
    z.Code = f.toInt(11);
    z.CodePosition = f.toInt(12);

    // The CAN line and the LED pattern rarely change: they are rebuilt only when their text does.
    int nCan = 0, nTail = 0;
    const char *can = f.data(14, &nCan);
    const char *tail = f.data(13, &nTail);
    auto gleich = [](const QByteArray &alt, const char *p, int len) {
        return alt.size() == len && (len == 0 || std::memcmp(alt.constData(), p, size_t(len)) == 0);
    };
    // An empty CanStatus forces the first build even when both raw fields are empty and match the
    // initial empty arrays.
    if (!gleich(z.CanRoh, can, nCan) || !gleich(z.CanRohEnde, tail, nTail) || z.CanStatus.isEmpty()) {
        z.CanRoh = QByteArray(can ? can : "", nCan);
        z.CanRohEnde = QByteArray(tail ? tail : "", nTail);
        const QString c = QString::fromLatin1(can, nCan);
        // Field 14 is cut into groups of 10, 10, 10, 10 and 6 characters, and field 13 is appended
        // after the last space.
        z.CanStatus = c.mid(0, 10) + QLatin1Char(' ') + c.mid(10, 10) + QLatin1Char(' ') + c.mid(20, 10)
            + QLatin1Char(' ') + c.mid(30, 10) + QLatin1Char(' ') + c.mid(40, 6) + QLatin1Char(' ')
            + QString::fromLatin1(tail, nTail);
        // 'F' anywhere takes precedence over '+' or '?'.
        if (c.contains(QLatin1Char('F')))
            z.CanFarbe = TCanFarbe::Rot;
        else if (c.contains(QLatin1Char('+')) || c.contains(QLatin1Char('?')))
            z.CanFarbe = TCanFarbe::Gelb;
        else
            z.CanFarbe = TCanFarbe::Weiss;
    }

    int nLed = 0;
    const char *led = f.data(15, &nLed);
    if (z.LEDs != QLatin1String(led ? led : "", nLed))
        z.LEDs = QString::fromLatin1(led, nLed);
    int nk = 0;
    const char *k = f.data(16, &nk);
    z.Kuehlsystem = nk == 0 ? QChar() : QChar::fromLatin1(k[0]);
    // Field 16 counts as valid only when it is not empty and characters 2..5 are each '0' or '1'.
    // "A1010" passes, while "A10" fails because position 4 lies past its end.
    bool ok = nk > 0;
    z.KuehlStoerung = strictFlag(k, nk, 2, ok);
    z.Pumpe = strictFlag(k, nk, 3, ok);
    z.RauchmelderOK = strictFlag(k, nk, 4, ok);
    z.RauchAlarm = strictFlag(k, nk, 5, ok);
    z.Feld16Gueltig = ok;

    z.DSCounter2 = f.toInt(17);
    z.DSCounter = f.toInt(18);
    z.MesskurveWartet = f.toInt(19) == 1;
    z.ExtrapolKurveWartet = f.toInt(20) == 1;

    z.Bauteil = f.toInt(21);
    TLivewerte &l = z.Live;
    l.BAUTEILNR = z.Bauteil;
    l.TEMP_MAX_A = f.scaled(22, 10);
    l.TEMP_MIN_A = f.scaled(23, 10);
    l.TEMP_MAX_B = f.scaled(24, 10);
    l.TEMP_MIN_B = f.scaled(25, 10);
    z.MitTempCD = useTempCD;
    // Without useTempCD the C and D fields keep whatever the reused record held before.
    // LivewerteUebernehmen ignores them because MitTempCD is false.
    if (useTempCD) {
        l.TEMP_MAX_C = f.scaled(26, 10);
        l.TEMP_MIN_C = f.scaled(27, 10);
        l.TEMP_MAX_D = f.scaled(28, 10);
        l.TEMP_MIN_D = f.scaled(29, 10);
    }
    l.TEMP_MAX_KK = f.scaled(30, 10);
    l.TEMP_MIN_KK = f.scaled(31, 10);
    l.VF_ANFANG = f.toInt(32);
    l.VF_ENDE = f.toInt(33);
    l.VM_ANFANG = f.scaled(34, 10);
    l.VM_ENDE = f.scaled(35, 10);
    l.WT = f.positive(36);
    l.TVM_ANFANG = f.scaled(37, 10);
    l.TVM_ENDE = f.scaled(38, 10);
    l.DELTA_TVM = f.scaled(39, 10);
    l.VD_ANFANG = f.scaled(40, 10);
    l.VD_ENDE = f.scaled(41, 10);
    l.TVD_ANFANG = f.scaled(42, 10);
    l.TVD_ENDE = f.scaled(43, 10);
    l.DELTA_TVD = f.scaled(44, 10);
    l.PV = f.scaled(45, 1000);
    l.FUNKTION = f.toInt16(46);
    l.IG = f.scaled(47, 10);
    l.VG = f.toInt(48);
    l.VGETH = f.toInt(49);
    l.RTH_A = f.scaled(50, 1000000);
    l.RTH_B = f.scaled(51, 1000000);
    if (useTempCD) {
        l.RTH_C = f.scaled(52, 1000000);
        l.RTH_D = f.scaled(53, 1000000);
    }
    l.DURCHFLUSS = f.scaled(54, 10);
    z.Gatespannung = f.toInt(55);
    z.VceSoll = f.toInt(56);

    z.Strom = f.scaled(57, 10);
    z.Spannung = f.scaled(58, 10);
    z.Systemtemperatur = f.scaled(59, 10);
    // Strings 1..3 start at fields 60, 67 and 74. Offsets 3 and 4 of each block are not read, and
    // index 0 of Strang stays unused.
    for (int s = 1; s <= 3; ++s) {
        const int b = 60 + 7 * (s - 1);
        TStrangwerte &w = z.Strang[size_t(s)];
        w.Ruecklauf = f.scaled(b, 10);
        w.Vorlauf = f.scaled(b + 1, 10);
        w.LWS = f.scaled(b + 2, 10);
        w.Durchfluss = f.scaled(b + 5, 10);
        w.Druck = f.scaled(b + 6, 10);
    }
    for (int t = 0; t < 4; ++t)
        z.TotZweig[size_t(t)] = f.scaled(81 + t, 10);
    z.MitSolltemperatur = useSolltemp;
    // Without useSolltemp, Solltemperatur keeps its previous value.
    if (useSolltemp)
        z.Solltemperatur = int(benchwire::Round(f.scaled(85, 10)));
    z.Wert86 = f.scaled(86, 10);
    z.Wert87 = f.scaled(87, 10);
}

void LivewerteUebernehmen(const TStatussatz &z, TLivewerte &live)
{
    const TLivewerte &n = z.Live;
    // The old values are saved first because the assignment below replaces every field. TVM_0 and
    // TVD_0 are never set by a status record, so they always come from the previous live values.
    const TLivewerte old = live;
    live = n;
    if (!z.MitTempCD) {
        live.TEMP_MAX_C = old.TEMP_MAX_C;
        live.TEMP_MIN_C = old.TEMP_MIN_C;
        live.TEMP_MAX_D = old.TEMP_MAX_D;
        live.TEMP_MIN_D = old.TEMP_MIN_D;
        live.RTH_C = old.RTH_C;
        live.RTH_D = old.RTH_D;
    }
    live.TVM_0 = old.TVM_0;
    live.TVD_0 = old.TVD_0;
}
