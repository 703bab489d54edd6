#include "MusicUI/componentes/Segmentado.h"

#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Iconos.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

Segmentado::Segmentado(const QString& nombre, const QList<Opcion>& opciones, QWidget* padre)
    : QWidget(padre)
    , grupo_(new QButtonGroup(this)) {
    setAccessibleName(nombre);
    grupo_->setExclusive(true);
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);
    for (int i = 0; i < opciones.size(); ++i) {
        const Opcion& opcion = opciones.at(i);
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("segmento%1").arg(i));
        b->setCheckable(true);
        b->setText(textoMenu(opcion.texto));
        b->setAccessibleName(opcion.texto);
        if (!opcion.simbolo.isEmpty()) {
            b->setIcon(iconoSimbolo(opcion.simbolo));
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        } else {
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
        b->setFocusPolicy(Qt::StrongFocus);
        grupo_->addButton(b, i);
        botones_.append(b);
        fila->addWidget(b);
    }
    // One joined control: rounded at its two ends, the chosen segment filled.
    const QColor marca = colorVelkaro();
    for (int i = 0; i < botones_.size(); ++i) {
        const bool primero = i == 0;
        const bool ultimo = i == botones_.size() - 1;
        const QString hoja =
            QStringLiteral("QToolButton { border: 1px solid palette(mid); padding: 3px 10px; "
                           "border-top-left-radius: %1px; border-bottom-left-radius: %1px; "
                           "border-top-right-radius: %2px; border-bottom-right-radius: %2px; "
                           "%3 }"
                           "QToolButton:checked { background: %4; color: white; "
                           "border-color: %4; }")
                .arg(primero ? 6 : 0)
                .arg(ultimo ? 6 : 0)
                .arg(ultimo ? QString() : QStringLiteral("border-right: none;"))
                .arg(marca.name());
        // The focus ring's wider border takes its room from the padding, so the segment keeps
        // its size.
        const QString enfocado =
            QStringLiteral("QToolButton:focus { padding: 2px %1px 2px 9px; }").arg(ultimo ? 9 : 8);
        Estilo::hojaSiguiendo(botones_.at(i), [hoja, enfocado](const QPalette& p) {
            return hoja + Estilo::reglaFoco(QStringLiteral("QToolButton"), p) + enfocado;
        });
        Estilo::anilloSobreMarca(botones_.at(i));
    }
    if (!botones_.isEmpty()) botones_.first()->setChecked(true);
    connect(grupo_, &QButtonGroup::idClicked, this, &Segmentado::elegido);
}

int Segmentado::actual() const {
    return grupo_->checkedId();
}

void Segmentado::setActual(int indice) {
    if (QToolButton* b = boton(indice)) b->setChecked(true);
}

QToolButton* Segmentado::boton(int indice) const {
    return indice >= 0 && indice < botones_.size() ? botones_.at(indice) : nullptr;
}
