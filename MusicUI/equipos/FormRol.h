#pragma once

#include "MusicCore/RolEquipo.h"
#include "MusicUI/componentes/Formularios.h"

#include <QList>

#include <optional>

class CampoNumero;
class CampoTexto;
class Store;

// The sheet that creates or edits a team role: its name, the most people per event and the
// other roles of the team the same person may hold with it; an existing role is deleted from
// here. The store mirrors the combinations on the other roles when the role is saved.
class FormRol : public HojaFormulario {
    Q_OBJECT
public:
    FormRol(Store& store, const RolEquipo& rol, bool nuevo, QWidget* padre);

    const RolEquipo& rol() const { return r_; }
    bool nuevo() const { return nuevo_; }

    // The maximum a typed text means: its numeric characters read as ASCII digits; none for
    // nothing, another script's digits, 0, or beyond what the backend column holds
    // (2,147,483,647), which counts as no limit.
    static std::optional<qint64> leerMaximo(const QString& texto);

    CampoTexto* campoNombre() const { return nombre_; }
    CampoNumero* campoMaximo() const { return maximo_; }
    QList<FilaEleccion*> combinaciones() const { return filas_; }
    QPushButton* botonBorrar() const { return borrar_; } // nullptr for a new role

private:
    void alternar(const QString& otro);
    void guardar();
    void actualizar();

    Store& store_;
    RolEquipo r_;
    bool nuevo_;
    QString textoMaximo_;
    CampoTexto* nombre_;
    CampoNumero* maximo_;
    QList<FilaEleccion*> filas_;
    QStringList idsFilas_;
    QPushButton* borrar_ = nullptr;
};
