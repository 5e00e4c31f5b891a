#include "journalscan.h"

#include "speicherspool.h"

#include <zlib.h>

namespace {

const QByteArray kKopf = QByteArrayLiteral("VELKA-MESSJOURNAL 1 ");
// A zero run at least this long inside a damaged stretch is left out of its pieces (reserved
// space between a valid end and bytes written behind it).
constexpr qint64 kNullLuecke = 16;

quint32 crc(const char *p, qint64 n)
{
    return quint32(::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(p), uInt(n)));
}

bool istZiffer(char c)
{
    return c >= '0' && c <= '9';
}

int hexWert(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The 8 hex digits at c and the ";" behind them.
bool pruefsummeBei(const QByteArray &d, qint64 c, quint32 *sum)
{
    if (c + 9 > d.size() || d.at(int(c + 8)) != ';')
        return false;
    quint32 s = 0;
    for (int i = 0; i < 8; ++i) {
        const int h = hexWert(d.at(int(c + i)));
        if (h < 0)
            return false;
        s = (s << 4) | quint32(h);
    }
    *sum = s;
    return true;
}

// The next position >= ab where an entry holds, or -1.
qint64 naechsterEintrag(const QByteArray &d, qint64 ab)
{
    const qint64 n = d.size();
    qint64 such = ab;
    while (such < n) {
        const int s1 = d.indexOf(';', int(such));
        if (s1 < 0)
            return -1;
        quint32 sum = 0;
        if (s1 > ab && istZiffer(d.at(s1 - 1)) && pruefsummeBei(d, s1 + 1, &sum)) {
            // The length may be glued to damaged digits in front of it: every start within the run
            // of digits is tried, the longest first.
            qint64 st = s1 - 1;
            while (st > ab && s1 - st < 10 && istZiffer(d.at(int(st - 1))))
                --st;
            for (; st < s1; ++st) {
                qint64 ende = 0;
                if (JournalEintragBei(d, st, &ende))
                    return st;
            }
        }
        such = qint64(s1) + 1;
    }
    return -1;
}

} // namespace

qint64 TJournalScan::schadenBytes() const
{
    qint64 n = 0;
    for (const TJournalBereich &b : schaeden)
        n += b.ende - b.beginn;
    return n;
}

bool JournalEintragBei(const QByteArray &d, qint64 p, qint64 *ende, qint64 *zeileBeginn)
{
    const qint64 n = d.size();
    qint64 s1 = p;
    qint64 laenge = 0;
    while (s1 < n && s1 - p < 10 && istZiffer(d.at(int(s1)))) {
        laenge = laenge * 10 + (d.at(int(s1)) - '0');
        ++s1;
    }
    // The writer never puts a leading zero in front of a length: "052" is a damaged byte in front
    // of the entry "52;...", not that entry.
    if (s1 == p || s1 >= n || d.at(int(s1)) != ';' || laenge > kJournalMaxEintrag
        || (d.at(int(p)) == '0' && s1 - p > 1))
        return false;
    quint32 sum = 0;
    if (!pruefsummeBei(d, s1 + 1, &sum))
        return false;
    const qint64 z = s1 + 10;
    if (z + laenge + 1 > n || d.at(int(z + laenge)) != '\n')
        return false;
    if (crc(d.constData() + z, laenge) != sum)
        return false;
    TSpoolZeile zeile;
    if (!TSpeicherSpool::zeileLesen(QString::fromUtf8(d.constData() + z, int(laenge)), &zeile))
        return false;
    *ende = z + laenge + 1;
    if (zeileBeginn)
        *zeileBeginn = z;
    return true;
}

TJournalScan JournalScannen(const QByteArray &d)
{
    TJournalScan s;
    const int nl = d.indexOf('\n');
    if (nl < 0 || !d.startsWith(kKopf))
        return s;
    s.id = QString::fromLatin1(d.mid(kKopf.size(), nl - kKopf.size())).trimmed();
    s.kopfOk = !s.id.isEmpty();
    s.kopfEnde = s.gueltigesEnde = nl + 1;
    const qint64 n = d.size();
    qint64 e = n;
    while (e > s.kopfEnde && d.at(int(e - 1)) == '\0')
        --e;
    s.datenEnde = e;

    // A stretch [von, bis) that holds no intact entry: its non-zero pieces are damage. Between two
    // intact entries even zeros are damage (entries follow each other without a gap).
    auto schaden = [&](qint64 von, qint64 bis, bool zwischen) {
        const int vorher = s.schaeden.size();
        qint64 p = von;
        while (p < bis) {
            while (p < bis && d.at(int(p)) == '\0')
                ++p;
            if (p >= bis)
                break;
            qint64 q = p, nullen = 0, stueckEnde = p;
            while (q < bis) {
                if (d.at(int(q)) == '\0') {
                    if (++nullen >= kNullLuecke)
                        break;
                } else {
                    nullen = 0;
                    stueckEnde = q + 1;
                }
                ++q;
            }
            s.schaeden.append({ p, stueckEnde });
            p = stueckEnde;
        }
        if (zwischen && s.schaeden.size() == vorher && bis > von)
            s.schaeden.append({ von, bis });
        // One damaged entry per line end in the stretch, and one for its last piece when that does
        // not end with one.
        if (s.schaeden.size() > vorher) {
            s.beschaedigteEintraege += d.mid(int(von), int(bis - von)).count('\n');
            if (d.at(int(s.schaeden.last().ende - 1)) != '\n')
                ++s.beschaedigteEintraege;
        }
    };

    qint64 p = s.kopfEnde;
    while (p < e) {
        qint64 ende = 0;
        if (JournalEintragBei(d, p, &ende)) {
            s.eintraege.append({ p, ende });
            if (!s.schaeden.isEmpty())
                ++s.eintraegeHinterSchaden;
            s.gueltigesEnde = ende;
            p = ende;
            continue;
        }
        const qint64 weiter = naechsterEintrag(d, p + 1);
        if (weiter < 0 || weiter >= e) {
            schaden(p, e, false);
            break;
        }
        schaden(p, weiter, true);
        p = weiter;
    }
    return s;
}
