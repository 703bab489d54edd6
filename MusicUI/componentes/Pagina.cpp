#include "MusicUI/componentes/Pagina.h"

#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/FlowLayout.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Iconos.h"

#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

Pagina::Pagina(QWidget* padre)
    : QWidget(padre) {}

QToolButton* botonBarra(const QString& simbolo, const QString& texto, const QString& ayuda,
                        const QString& nombre, QWidget* padre) {
    auto* b = new QToolButton(padre);
    b->setObjectName(nombre);
    b->setIcon(iconoSimbolo(simbolo));
    b->setText(texto);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    if (!ayuda.isEmpty()) b->setToolTip(ayuda);
    b->hide(); // the navigation bar shows it while the page is on top
    return b;
}

QLineEdit* busquedaBarra(const QString& indicacion, const QString& nombre, QWidget* padre) {
    auto* campo = new QLineEdit(padre);
    campo->setObjectName(nombre);
    campo->setPlaceholderText(indicacion);
    campo->setClearButtonEnabled(true);
    const int icono = campo->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, campo);
    campo->setMinimumWidth(campo->fontMetrics().horizontalAdvance(indicacion) + 2 * icono + 16);
    campo->hide();
    return campo;
}

PaginaVacia::PaginaVacia(const QString& titulo, QWidget* padre)
    : Pagina(padre)
    , titulo_(titulo)
    , etiqueta_(etiquetaPlana(titulo)) {
    etiqueta_->setObjectName(QStringLiteral("tituloPagina"));
    etiqueta_->setFont(Estilo::fuente(Estilo::Texto::largeTitle, QFont::Bold));
    auto* contenido = new QWidget;
    auto* columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(etiqueta_);
    columna->addStretch(1);
    auto* diseno = new QVBoxLayout(this);
    diseno->setContentsMargins(0, 0, 0, 0);
    diseno->addWidget(new MargenPagina(contenido, 900));
}

void PaginaVacia::setTitulo(const QString& titulo) {
    if (titulo_ == titulo) return;
    titulo_ = titulo;
    etiqueta_->setText(titulo);
    emit barraCambiada();
}
