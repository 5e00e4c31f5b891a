#pragma once
// The backup files of a database backup: one file, or several that the backup fills one after the
// other (each but the last with its size in MB, the last takes the rest). Names may be new; "..."
// chooses one in the file dialog.
#include <QDialog>
#include <QVector>
#include <functional>

class QGridLayout;
class QLineEdit;
class QSpinBox;

struct TBackupZiel {
    QString datei;
    int groesseMB = 0; // 0: the rest (last file)
};

class TBackupDateienDialog : public QDialog
{
    Q_OBJECT
public:
    TBackupDateienDialog(const QString &verzeichnis, QWidget *parent = nullptr);

    // The files in order, as entered (after OK).
    QVector<TBackupZiel> ziele() const;
    // Adds a row at the end and puts the focus in its name field.
    void zeileHinzufuegen();
    int zeilen() const { return m_zeilen.size(); }
    QLineEdit *dateiFeld(int zeile) const { return m_zeilen.value(zeile).datei; }
    QSpinBox *groesseFeld(int zeile) const { return m_zeilen.value(zeile).groesse; }

    // Checks the entries; empty when they can be used, else the message for the operator.
    static QString pruefen(const QVector<TBackupZiel> &ziele);

    void accept() override;

private:
    struct Zeile {
        QLineEdit *datei = nullptr;
        QSpinBox *groesse = nullptr;
    };
    void dateiSuchen(QLineEdit *ziel);
    void groessenFreigeben();

    QString m_verzeichnis;
    QGridLayout *m_raster = nullptr;
    QVector<Zeile> m_zeilen;
};
