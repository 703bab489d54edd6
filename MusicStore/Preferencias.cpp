#include "MusicStore/Preferencias.h"

#include <QSettings>

#include <cmath>

namespace {

const QString claveVista = QStringLiteral("vistaEventos");
const QString claveCerrados = QStringLiteral("equiposCerrados");
const QString claveLetra = QStringLiteral("tamanoLetra");
const QString claveEscenario = QStringLiteral("escenarioTamano");
const QString claveSoloLetra = QStringLiteral("escenarioSoloLetra");

QString leerTexto(const QString& clave, const QString& porDefecto) {
    const QVariant v = QSettings().value(clave);
    return v.isValid() ? v.toString() : porDefecto;
}

// A stored size that is not a finite number above zero reads as the default.
double leerNumero(const QString& clave, double porDefecto) {
    bool ok = false;
    const double n = QSettings().value(clave).toDouble(&ok);
    return ok && std::isfinite(n) && n > 0 ? n : porDefecto;
}

bool leerBooleano(const QString& clave, bool porDefecto) {
    const QVariant v = QSettings().value(clave);
    return v.isValid() ? v.toBool() : porDefecto;
}

// Writes the value and tells whether what readers see changed.
template <typename T, typename Leer> bool guardar(const QString& clave, const T& valor, Leer leer) {
    const T antes = leer();
    QSettings().setValue(clave, valor);
    return !(antes == valor);
}

} // namespace

Preferencias& Preferencias::instancia() {
    static Preferencias* unica = new Preferencias; // lives for the whole process
    return *unica;
}

QString Preferencias::vistaEventos() const {
    return leerTexto(claveVista, QStringLiteral("lista"));
}

void Preferencias::setVistaEventos(const QString& vista) {
    if (guardar(claveVista, vista, [this] { return vistaEventos(); }))
        emit vistaEventosCambiada(vista);
}

QString Preferencias::equiposCerrados() const {
    return leerTexto(claveCerrados, QString());
}

void Preferencias::setEquiposCerrados(const QString& ids) {
    if (guardar(claveCerrados, ids, [this] { return equiposCerrados(); }))
        emit equiposCerradosCambiados(ids);
}

double Preferencias::tamanoLetra() const {
    return leerNumero(claveLetra, 15);
}

void Preferencias::setTamanoLetra(double tamano) {
    if (!std::isfinite(tamano) || tamano <= 0) return;
    if (guardar(claveLetra, tamano, [this] { return tamanoLetra(); }))
        emit tamanoLetraCambiado(tamano);
}

double Preferencias::escenarioTamano() const {
    return leerNumero(claveEscenario, 30);
}

void Preferencias::setEscenarioTamano(double tamano) {
    if (!std::isfinite(tamano) || tamano <= 0) return;
    if (guardar(claveEscenario, tamano, [this] { return escenarioTamano(); }))
        emit escenarioTamanoCambiado(tamano);
}

bool Preferencias::escenarioSoloLetra() const {
    return leerBooleano(claveSoloLetra, false);
}

void Preferencias::setEscenarioSoloLetra(bool soloLetra) {
    if (guardar(claveSoloLetra, soloLetra, [this] { return escenarioSoloLetra(); }))
        emit escenarioSoloLetraCambiado(soloLetra);
}
