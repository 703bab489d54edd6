#include "MusicUI/calendario/VistaCalendario.h"

#include "MusicCore/Calendario.h"
#include "MusicCore/Texto.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Acentos.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace {

std::optional<Qt::DayOfWeek>& primerDiaFijado() {
    static std::optional<Qt::DayOfWeek> dia;
    return dia;
}

QToolButton* botonMes(const QString& simbolo, const QString& texto, QWidget* padre) {
    auto* b = new QToolButton(padre);
    if (!simbolo.isEmpty()) b->setIcon(iconoSimbolo(simbolo));
    if (!texto.isEmpty()) b->setText(texto);
    b->setToolButtonStyle(simbolo.isEmpty() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

} // namespace

VistaCalendario::VistaCalendario(Store& store, QWidget* padre)
    : Pagina(padre)
    , store_(store) {
    setObjectName(QStringLiteral("calendario"));
    const QDate hoy = diaLocal(store_.ahora(), store_.zona());
    mes_ = QDate(hoy.year(), hoy.month(), 1);

    auto* cabecera = new QHBoxLayout;
    cabecera->setContentsMargins(20, 12, 20, 12);
    titulo_ = etiquetaPlana(QString(), this);
    titulo_->setObjectName(QStringLiteral("tituloMes"));
    titulo_->setFont(Estilo::fuente(Estilo::Texto::largeTitle, QFont::Bold));
    cabecera->addWidget(titulo_, 1);
    auto* anterior = botonMes(QStringLiteral("chevron.left"), QString(), this);
    anterior->setObjectName(QStringLiteral("mesAnterior"));
    anterior->setAccessibleName(QStringLiteral("Mes anterior"));
    auto* hoyBoton = botonMes(QString(), QStringLiteral("Hoy"), this);
    hoyBoton->setObjectName(QStringLiteral("hoy"));
    auto* siguiente = botonMes(QStringLiteral("chevron.right"), QString(), this);
    siguiente->setObjectName(QStringLiteral("mesSiguiente"));
    siguiente->setAccessibleName(QStringLiteral("Mes siguiente"));
    auto* grupo = new QHBoxLayout;
    grupo->setSpacing(2);
    grupo->addWidget(anterior);
    grupo->addWidget(hoyBoton);
    grupo->addWidget(siguiente);
    cabecera->addLayout(grupo);
    connect(anterior, &QToolButton::clicked, this, &VistaCalendario::mesAnterior);
    connect(hoyBoton, &QToolButton::clicked, this, &VistaCalendario::irAHoy);
    connect(siguiente, &QToolButton::clicked, this, &VistaCalendario::mesSiguiente);

    // The hint of blocking mode.
    aviso_ = new Redondeado(
        10,
        [](const QPalette&) {
            QColor c = colorRojo();
            c.setAlphaF(0.08);
            return c;
        },
        this);
    aviso_->setObjectName(QStringLiteral("avisoBloqueo"));
    auto* filaAviso = new QHBoxLayout(aviso_);
    filaAviso->setContentsMargins(14, 8, 14, 8);
    filaAviso->setSpacing(10);
    auto* mano = new QLabel(aviso_);
    const int lado = QFontMetrics(Estilo::fuente(Estilo::Texto::callout)).height();
    mano->setPixmap(
        pixmapSimbolo(QStringLiteral("hand.tap"), lado, colorRojo(), devicePixelRatioF()));
    auto* textoAviso = etiquetaPlana(
        QStringLiteral("Toca los días en que no puedes servir. Vuelve a tocar uno para quitarlo."),
        aviso_);
    textoAviso->setFont(Estilo::fuente(Estilo::Texto::callout));
    textoAviso->setWordWrap(true);
    auto* listo = new QPushButton(QStringLiteral("Listo"), aviso_);
    listo->setObjectName(QStringLiteral("listo"));
    listo->setAutoDefault(false);
    Estilo::estiloPrincipal(listo);
    connect(listo, &QPushButton::clicked, this, [this] { setBloqueando(false); });
    filaAviso->addWidget(mano, 0, Qt::AlignVCenter);
    filaAviso->addWidget(textoAviso, 1);
    filaAviso->addWidget(listo, 0, Qt::AlignVCenter);
    aviso_->hide();
    auto* margenAviso = new QHBoxLayout;
    margenAviso->setContentsMargins(20, 0, 20, 8);
    margenAviso->addWidget(aviso_);

    auto* semana = new QHBoxLayout;
    semana->setContentsMargins(0, 0, 0, 4);
    semana->setSpacing(0);
    for (int i = 0; i < 7; ++i) {
        auto* e = etiquetaPlana(QString(), this);
        e->setFont(Estilo::fuente(Estilo::Texto::caption, QFont::DemiBold));
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setContentsMargins(0, 0, 8, 0);
        lugarParaAcentos(e);
        Estilo::colorear(e, Estilo::Nivel::secundario);
        semana->addWidget(e, 1);
        semana_.append(e);
    }
    auto* divisor = new QFrame(this);
    divisor->setFrameShape(QFrame::HLine);
    divisor->setFrameShadow(QFrame::Plain);
    divisor->setFixedHeight(1);
    Estilo::colorear(divisor, Estilo::Nivel::cuaternario);

    cuadricula_ = new CuadriculaMes(store_, this);

    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    columna->addLayout(cabecera);
    columna->addLayout(margenAviso);
    columna->addLayout(semana);
    columna->addWidget(divisor);
    columna->addWidget(cuadricula_, 1);

    bloquear_ = new QToolButton(this);
    bloquear_->setObjectName(QStringLiteral("bloquearFechas"));
    bloquear_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bloquear_->setToolTip(QStringLiteral("Marca los días en que no puedes servir"));
    bloquear_->setAutoRaise(true);
    bloquear_->hide();
    connect(bloquear_, &QToolButton::clicked, this, [this] { setBloqueando(!bloqueando_); });

    connect(&store_, &Store::datosCambiados, this, &VistaCalendario::refrescar);
    setMes(mes_);
}

QList<QWidget*> VistaCalendario::barra() {
    if (yo(store_)) return {bloquear_};
    return {};
}

Qt::DayOfWeek VistaCalendario::primerDia() {
    return primerDiaFijado().value_or(QLocale::system().firstDayOfWeek());
}

void VistaCalendario::fijarPrimerDia(std::optional<Qt::DayOfWeek> dia) {
    primerDiaFijado() = dia;
}

QList<QDate> VistaCalendario::dias(QDate mes, Qt::DayOfWeek primero) {
    const QDate uno(mes.year(), mes.month(), 1);
    const int atras = (uno.dayOfWeek() - int(primero) + 7) % 7;
    const QDate inicio = uno.addDays(-atras);
    QList<QDate> r;
    for (int i = 0; i < 42; ++i)
        r.append(inicio.addDays(i));
    return r;
}

QString VistaCalendario::tituloMes(QDate mes) {
    const QString texto = QLocale().toString(mes, QStringLiteral("MMMM 'de' yyyy"));
    const QString primero = primerosGrafemas(texto, 1);
    return primero.toUpper() + texto.mid(primero.size());
}

void VistaCalendario::setMes(QDate mes) {
    mes_ = QDate(mes.year(), mes.month(), 1);
    refrescar();
    // The keyboard starts on today when it is shown, else on the month's first day.
    const QDate hoy = diaLocal(store_.ahora(), store_.zona());
    const QList<QDate> d = dias(mes_, primerDia());
    const qsizetype i =
        d.indexOf(hoy.month() == mes_.month() && hoy.year() == mes_.year() ? hoy : mes_);
    cuadricula_->setFoco(int(i));
}

void VistaCalendario::mesAnterior() {
    setMes(mes_.addMonths(-1));
}

void VistaCalendario::mesSiguiente() {
    setMes(mes_.addMonths(1));
}

void VistaCalendario::irAHoy() {
    setMes(diaLocal(store_.ahora(), store_.zona()));
}

void VistaCalendario::setBloqueando(bool bloqueando) {
    if (bloqueando_ == bloqueando) return;
    bloqueando_ = bloqueando;
    refrescar();
}

QStringList VistaCalendario::diasSemana() const {
    QStringList r;
    for (QLabel* e : semana_)
        r << e->text();
    return r;
}

void VistaCalendario::showEvent(QShowEvent* evento) {
    Pagina::showEvent(evento);
    if (evento->spontaneous() || esperandoArranque_) return;
    if (store_.hojaInicial() != QStringLiteral("bloquear")) return;
    esperandoArranque_ = true;
    // The store owns the wait: the request is cleared even when the screen goes away.
    QPointer<VistaCalendario> vista(this);
    QPointer<Store> store(&store_);
    QTimer::singleShot(std::chrono::milliseconds(400), &store_, [vista, store] {
        if (!store) return;
        store->setHojaInicial(std::nullopt);
        if (vista) vista->setBloqueando(true);
    });
}

void VistaCalendario::refrescar() {
    const QTimeZone& zona = store_.zona();
    const Qt::DayOfWeek primero = primerDia();
    titulo_->setText(tituloMes(mes_));
    const QLocale local;
    for (int i = 0; i < 7; ++i) {
        const int dia = (int(primero) - 1 + i) % 7 + 1; // Qt counts Monday as 1
        semana_.at(i)->setText(local.dayName(dia, QLocale::ShortFormat).toUpper());
    }

    const QDate hoy = diaLocal(store_.ahora(), zona);
    const QString yo = store_.datos().yo;
    const QList<Instancia> todas = instancias(store_, instanteLocal(mes_, QTime(0, 0), zona));
    QList<CeldaDia> celdas;
    for (const QDate& dia : dias(mes_, primero)) {
        CeldaDia c;
        c.dia = dia;
        c.hoy = dia == hoy;
        c.enMes = dia.month() == mes_.month() && dia.year() == mes_.year();
        c.pasado = dia < hoy;
        c.bloqueado = bloqueada(store_, yo, instanteLocal(dia, QTime(12, 0), zona));
        for (const Instancia& i : todas) {
            if (c.instancias.size() == CeldaDia::kMaximo) break;
            if (diaLocal(i.fecha, zona) != dia) continue;
            c.instancias.append(i);
            c.horas.append(horaCorta(i.fecha, zona));
            bool mia = false;
            for (const Asignacion& a : asignaciones(store_, i))
                mia = mia || (a.miembroID == yo && a.enviada());
            c.mias.append(mia);
        }
        celdas.append(c);
    }
    cuadricula_->setCeldas(std::move(celdas));
    cuadricula_->setBloqueando(bloqueando_);
    aviso_->setVisible(bloqueando_);
    if (const bool miembro = ::yo(store_).has_value(); miembroMostrado_ != miembro) {
        miembroMostrado_ = miembro;
        emit barraCambiada();
    }
    bloquear_->setText(bloqueando_ ? QStringLiteral("Listo") : QStringLiteral("Bloquear fechas"));
    bloquear_->setIcon(iconoSimbolo(bloqueando_ ? QStringLiteral("checkmark")
                                                : QStringLiteral("calendar.badge.minus")));
}
