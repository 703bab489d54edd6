#include "MusicUI/personas/HojaLiga.h"

#include "MusicStore/Asignaciones.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/Lanzador.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

HojaLiga::HojaLiga(Store& store, QWidget* padre)
    : QDialog(padre)
    , store_(store) {
    setObjectName(QStringLiteral("hojaLiga"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Invitar por liga"));
    setMinimumSize(500, 360);
    caberEnPantalla(this);
    setSizeGripEnabled(true);

    auto* titulo = etiquetaPlana(QStringLiteral("Invitar por liga"), this);
    titulo->setFont(Estilo::fuente(Estilo::Texto::headline));
    auto* listo = new QPushButton(QStringLiteral("Listo"), this);
    listo->setObjectName(QStringLiteral("listo"));
    listo->setAutoDefault(false);
    connect(listo, &QPushButton::clicked, this, &QDialog::accept);
    auto* barra = new QHBoxLayout;
    barra->addWidget(titulo, 1);
    barra->addWidget(listo);

    auto* uno = new SeccionFormulario(QString(), this);
    textoLiga_ = etiquetaPlana(QStringLiteral("…"));
    textoLiga_->setObjectName(QStringLiteral("liga"));
    textoLiga_->setFont(Estilo::mono(Estilo::fuente(Estilo::Texto::callout)));
    textoLiga_->setWordWrap(true);
    textoLiga_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    textoLiga_->setContentsMargins(0, 8, 0, 8);
    uno->agregar(textoLiga_);
    copiar_ = new QPushButton;
    copiar_->setObjectName(QStringLiteral("copiar"));
    copiar_->setFlat(true);
    copiar_->setAutoDefault(false);
    uno->agregar(copiar_);
    compartir_ =
        new QPushButton(iconoSimbolo(QStringLiteral("square.and.arrow.up"), colorVelkaro()),
                        QStringLiteral("Compartir…"));
    compartir_->setObjectName(QStringLiteral("compartir"));
    compartir_->setToolTip(QStringLiteral("Escribir un correo nuevo con la liga"));
    compartir_->setFlat(true);
    compartir_->setAutoDefault(false);
    uno->agregar(compartir_);
    pie_ = uno->pie();
    pie_->setObjectName(QStringLiteral("pie"));

    auto* dos = new SeccionFormulario(QString(), this);
    renovar_ = new QPushButton(QStringLiteral("Crear liga nueva"));
    renovar_->setObjectName(QStringLiteral("renovar"));
    renovar_->setFlat(true);
    renovar_->setAutoDefault(false);
    dos->agregar(renovar_);
    pieExpira_ = dos->pie();
    pieExpira_->setObjectName(QStringLiteral("pieExpira"));

    for (QPushButton* b : {copiar_, compartir_, renovar_}) {
        b->setStyleSheet(QStringLiteral("text-align: left;"));
        Estilo::colorearSiguiendo(b, &Estilo::marca);
    }

    auto* columna = new QVBoxLayout(this);
    columna->setSpacing(20);
    columna->addLayout(barra);
    columna->addWidget(uno);
    columna->addWidget(dos);
    columna->addStretch(1);

    connect(copiar_, &QPushButton::clicked, this, &HojaLiga::copiar);
    connect(compartir_, &QPushButton::clicked, this, [this] {
        if (!liga_) return;
        error_.reset();
        actualizar();
        // Quietly: the address carries the invitation link. A failure is said under the link,
        // where the sheet says its other ones.
        Lanzador::abrirCorreo(correoCon(*liga_), this, [this] {
            error_ = Lanzador::mensajeSinCorreo();
            actualizar();
        });
    });
    connect(renovar_, &QPushButton::clicked, this, [this] { pedir(true); });
    actualizar();
    pedir(false);
}

QUrl HojaLiga::correoCon(const QUrl& liga) {
    return QUrl(QStringLiteral("mailto:?body=") +
                    QString::fromLatin1(QUrl::toPercentEncoding(liga.toString(QUrl::FullyEncoded))),
                QUrl::StrictMode);
}

QCoro::Task<> HojaLiga::pedir(bool renovar) {
    if (pidiendo_) co_return;
    QPointer<HojaLiga> vivo(this);
    error_.reset();
    copiada_ = false;
    pidiendo_ = true;
    actualizar();
    std::optional<EnlaceInvitacion> enlace;
    std::optional<QString> fallo;
    try {
        enlace = co_await enlaceInvitacion(store_, renovar);
    } catch (...) {
        fallo = descripcion(std::current_exception());
    }
    if (!vivo) co_return;
    pidiendo_ = false;
    if (enlace) {
        liga_ = enlace->url;
        expira_ = enlace->expira;
    } else {
        error_ = fallo;
    }
    actualizar();
}

void HojaLiga::copiar() {
    if (!liga_) return;
    QClipboard* portapapeles = QGuiApplication::clipboard();
    portapapeles->clear();
    portapapeles->setText(liga_->toString());
    copiada_ = true;
    actualizar();
}

void HojaLiga::actualizar() {
    textoLiga_->setText(liga_ ? liga_->toString() : QStringLiteral("…"));
    copiar_->setText(copiada_ ? QStringLiteral("Liga copiada") : QStringLiteral("Copiar liga"));
    copiar_->setIcon(iconoSimbolo(
        copiada_ ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), colorVelkaro()));
    copiar_->setEnabled(liga_.has_value());
    compartir_->setVisible(liga_.has_value());
    renovar_->setEnabled(liga_.has_value() && !pidiendo_);
    pie_->setText(
        error_ ? *error_
               : QStringLiteral("Quien la abra crea su cuenta (o inicia sesión) y entra a ") +
                     store_.datos().iglesia.nombre +
                     QStringLiteral(" como colaborador, sin aprobación. Compártela solo "
                                    "con tu equipo."));
    // A failure reads as one, in red like the other sheets' errors, not as more explanation.
    if (error_)
        Estilo::colorearSiguiendo(pie_, &Estilo::rojo);
    else
        Estilo::colorearSiguiendo(
            pie_, [](const QPalette& p) { return Estilo::color(Estilo::Nivel::secundario, p); });
    pie_->show();
    if (expira_) {
        const QDate dia = expira_->toTimeZone(store_.zona()).date();
        pieExpira_->setText(
            QStringLiteral("Vale hasta el ") +
            QLocale(QStringLiteral("es_MX")).toString(dia, QStringLiteral("d 'de' MMMM")) +
            QStringLiteral(". Al crear una nueva, la anterior deja de funcionar."));
    }
    pieExpira_->setVisible(expira_.has_value());
}
