#pragma once

#include <QObject>
#include <QString>

// The view settings every window shares live, kept in QSettings under the keys the system
// names. QSettings itself does not signal, so every change goes through this one object,
// which tells every window. Tests point QSettings at a temporary file before using it.
class Preferencias : public QObject {
    Q_OBJECT
public:
    static Preferencias& instancia();

    // "vistaEventos": "lista" (default) or "columnas"; any other stored text shows the list.
    QString vistaEventos() const;
    void setVistaEventos(const QString& vista);

    // "equiposCerrados": ids of the folded teams joined with ",", default "".
    QString equiposCerrados() const;
    void setEquiposCerrados(const QString& ids);

    // "tamanoLetra": song sheet text size, default 15 (also for a stored size that is not a
    // finite number above zero, which is never written).
    double tamanoLetra() const;
    void setTamanoLetra(double tamano);

    // "escenarioTamano": stage text size, default 30.
    double escenarioTamano() const;
    void setEscenarioTamano(double tamano);

    // "escenarioSoloLetra": stage shows lyrics only, default off.
    bool escenarioSoloLetra() const;
    void setEscenarioSoloLetra(bool soloLetra);

signals:
    // Emitted only on a real change of the stored value.
    void vistaEventosCambiada(const QString& vista);
    void equiposCerradosCambiados(const QString& ids);
    void tamanoLetraCambiado(double tamano);
    void escenarioTamanoCambiado(double tamano);
    void escenarioSoloLetraCambiado(bool soloLetra);

private:
    Preferencias() = default;
};
