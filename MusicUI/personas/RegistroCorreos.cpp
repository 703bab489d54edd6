#include "MusicUI/personas/RegistroCorreos.h"

#include "MusicStore/Ajustes.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/FocoEnPlanos.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/Indicador.h"
#include "MusicUI/componentes/VistaElementos.h"
#include "MusicUI/personas/TipoCorreo.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMargen = 12;

// Paints a day's header, or an e-mail: its symbol, kind and recipient, and the time.
class DelegadoCorreos : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& i) const override {
        if (i.data(ModeloCorreos::EsDia).toBool())
            return {200, QFontMetrics(Estilo::fuente(Estilo::Texto::headline)).height() + 22};
        const int alto = QFontMetrics(Estilo::fuente(Estilo::Texto::body, QFont::Medium)).height() +
                         QFontMetrics(Estilo::fuente(Estilo::Texto::callout)).height() + 2;
        return {200, alto + 16};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        p->save();
        const QRect r = o.rect.adjusted(kMargen, 0, -kMargen, 0);
        const QPalette& paleta = o.palette;
        if (i.data(ModeloCorreos::EsDia).toBool()) {
            p->setFont(Estilo::fuente(Estilo::Texto::headline));
            p->setPen(Estilo::color(Estilo::Nivel::primario, paleta));
            const QRect linea = r.adjusted(0, 12, 0, -4);
            p->drawText(
                linea, Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(i.data().toString(), Qt::ElideRight, linea.width()));
            p->restore();
            return;
        }
        const qreal escala = p->device()->devicePixelRatioF();
        const QPixmap icono =
            pixmapSimbolo(i.data(ModeloCorreos::Simbolo).toString(), 20, colorVelkaro(), escala);
        p->drawPixmap(QPointF(r.left() + 2, r.center().y() - 10), icono);

        const QFont fHora = Estilo::fuente(Estilo::Texto::callout);
        const QString hora = i.data(ModeloCorreos::Hora).toString();
        const int anchoHora = QFontMetrics(fHora).horizontalAdvance(hora);
        p->setFont(fHora);
        p->setPen(Estilo::color(Estilo::Nivel::secundario, paleta));
        p->drawText(QRect(r.right() - anchoHora, r.top(), anchoHora, r.height()),
                    Qt::AlignRight | Qt::AlignVCenter, hora);

        const int x = r.left() + 24 + 12;
        const int ancho = std::max(0, r.right() - anchoHora - 12 - x);
        const QFont fTitulo = Estilo::fuente(Estilo::Texto::body, QFont::Medium);
        const QFont fDetalle = Estilo::fuente(Estilo::Texto::callout);
        const int altoTitulo = QFontMetrics(fTitulo).height();
        const int altoDetalle = QFontMetrics(fDetalle).height();
        int y = r.center().y() - (altoTitulo + 2 + altoDetalle) / 2;
        p->setFont(fTitulo);
        p->setPen(Estilo::color(Estilo::Nivel::primario, paleta));
        p->drawText(QRect(x, y, ancho, altoTitulo), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(i.data().toString(), Qt::ElideRight, ancho));
        y += altoTitulo + 2;
        p->setFont(fDetalle);
        p->setPen(Estilo::color(Estilo::Nivel::secundario, paleta));
        p->drawText(QRect(x, y, ancho, altoDetalle), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(i.data(ModeloCorreos::Detalle).toString(),
                                                Qt::ElideRight, ancho));
        p->restore();
    }
};

// An empty state: a large symbol, a title and a wrapped explanation, centred.
QWidget* estadoVacio(const QString& simbolo, const QString& titulo, QLabel* texto,
                     const QString& nombre) {
    auto* caja = new QWidget;
    caja->setObjectName(nombre);
    auto* columna = new QVBoxLayout(caja);
    columna->setSpacing(8);
    columna->addStretch(1);
    auto* icono = new QLabel(caja);
    Estilo::simboloSiguiendo(icono, simbolo, 44, Estilo::Nivel::secundario);
    columna->addWidget(icono, 0, Qt::AlignHCenter);
    auto* encabezado = etiquetaPlana(titulo, caja);
    encabezado->setFont(Estilo::fuente(Estilo::Texto::title3, QFont::Bold));
    columna->addWidget(encabezado, 0, Qt::AlignHCenter);
    texto->setParent(caja);
    texto->setWordWrap(true);
    texto->setAlignment(Qt::AlignHCenter);
    Estilo::colorear(texto, Estilo::Nivel::secundario);
    columna->addWidget(texto);
    columna->addStretch(1);
    return caja;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ModeloCorreos

ModeloCorreos::ModeloCorreos(const Store& store, QObject* padre)
    : QAbstractListModel(padre)
    , store_(store) {}

void ModeloCorreos::setCorreos(const QList<CorreoEnviado>& correos) {
    const QTimeZone& zona = store_.zona();
    // Grouped by day, days newest first; inside a day the order as given.
    QList<std::pair<QDate, QList<CorreoEnviado>>> dias;
    for (const CorreoEnviado& c : correos) {
        const QDate dia = c.enviado.toTimeZone(zona).date();
        auto it =
            std::find_if(dias.begin(), dias.end(), [&](const auto& d) { return d.first == dia; });
        if (it == dias.end()) {
            dias.append({dia, {}});
            it = std::prev(dias.end());
        }
        it->second.append(c);
    }
    std::stable_sort(dias.begin(), dias.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    beginResetModel();
    filas_.clear();
    for (const auto& [dia, lista] : dias) {
        filas_.append(Fila{dia, {}, diaLargo(lista.first().enviado, zona), {}});
        for (const CorreoEnviado& c : lista)
            filas_.append(Fila{std::nullopt, c, {}, detalle(c)});
    }
    endResetModel();
}

QString ModeloCorreos::detalle(const CorreoEnviado& correo) const {
    std::optional<Miembro> m = miembro(store_, correo.miembroID);
    if (!m) {
        const QString buscado = correo.correo.toLower();
        for (const Miembro& otro : store_.datos().miembros)
            if (otro.correo.toLower() == buscado) {
                m = otro;
                break;
            }
    }
    return m ? m->nombre + QStringLiteral(" · ") + correo.correo : correo.correo;
}

int ModeloCorreos::rowCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : int(filas_.size());
}

QVariant ModeloCorreos::data(const QModelIndex& indice, int rol) const {
    if (!indice.isValid() || indice.row() >= filas_.size()) return {};
    const Fila& f = filas_.at(indice.row());
    switch (rol) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return f.dia ? f.dialargo : TipoCorreo::nombre(f.correo.tipo);
    case Qt::ToolTipRole:
        return f.dia ? QVariant() : QVariant(textoAyuda(f.detalle));
    case EsDia:
        return f.dia.has_value();
    case Detalle:
        return f.detalle;
    case Hora:
        return f.dia ? QString() : horaCorta(f.correo.enviado, store_.zona());
    case Simbolo:
        return f.dia ? QString() : TipoCorreo::icono(f.correo.tipo);
    default:
        return {};
    }
}

Qt::ItemFlags ModeloCorreos::flags(const QModelIndex& indice) const {
    return indice.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// ---------------------------------------------------------------------------------------------
// RegistroCorreos

RegistroCorreos::RegistroCorreos(Store& store, QWidget* padre)
    : QDialog(padre)
    , store_(store) {
    setObjectName(QStringLiteral("registroCorreos"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Correos enviados"));
    setMinimumSize(520, 520);
    caberEnPantalla(this);
    setSizeGripEnabled(true);

    auto* titulo = etiquetaPlana(QStringLiteral("Correos enviados"), this);
    titulo->setFont(Estilo::fuente(Estilo::Texto::headline));
    tipos_ = new QComboBox(this);
    tipos_->setObjectName(QStringLiteral("tipo"));
    tipos_->setAccessibleName(QStringLiteral("Tipo"));
    tipos_->setToolTip(QStringLiteral("Tipo"));
    tipos_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tipos_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    tipos_->hide();
    auto* listo = new QPushButton(QStringLiteral("Listo"), this);
    listo->setObjectName(QStringLiteral("listo"));
    listo->setDefault(true);
    connect(listo, &QPushButton::clicked, this, &QDialog::accept);
    auto* barra = new QHBoxLayout;
    barra->addWidget(titulo, 1);
    barra->addWidget(tipos_);
    barra->addWidget(listo);

    paginas_ = new QStackedWidget(this);
    error_ = new QLabel;
    error_->setObjectName(QStringLiteral("textoError"));
    error_->setTextFormat(Qt::PlainText);
    paginas_->addWidget(estadoVacio(QStringLiteral("exclamationmark.triangle"),
                                    QStringLiteral("No se pudo cargar"), error_,
                                    QStringLiteral("error")));
    auto* cargando = new Indicador(28);
    cargando->setObjectName(QStringLiteral("cargando"));
    paginas_->addWidget(cargando);
    auto* sinCorreos = etiquetaPlana(
        QStringLiteral("Aquí aparecerá cada correo que mande Velkaro Music: asignaciones, "
                       "cambios, invitaciones, bienvenidas y recordatorios."));
    paginas_->addWidget(estadoVacio(QStringLiteral("envelope"), QStringLiteral("Sin correos"),
                                    sinCorreos, QStringLiteral("vacio")));
    modelo_ = new ModeloCorreos(store_, this);
    lista_ = new QListView;
    lista_->setObjectName(QStringLiteral("lista"));
    prepararVista(lista_);
    lista_->setModel(modelo_);
    lista_->setItemDelegate(new DelegadoCorreos(lista_));
    lista_->setFrameShape(QFrame::NoFrame);
    lista_->setUniformItemSizes(false);
    lista_->setSelectionMode(QAbstractItemView::NoSelection);
    lista_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A log to read and scroll: its rows take no focus of their own, so the ring is the list's.
    marcarFoco(lista_);
    paginas_->addWidget(lista_);

    auto* columna = new QVBoxLayout(this);
    columna->addLayout(barra);
    columna->addWidget(paginas_, 1);

    connect(tipos_, &QComboBox::activated, this,
            [this](int i) { elegirTipo(tipos_->itemData(i).toString()); });
    mostrar();
    cargar();
}

QString RegistroCorreos::estado() const {
    return paginas_->currentWidget()->objectName();
}

void RegistroCorreos::elegirTipo(const QString& tipo) {
    tipo_ = tipo;
    mostrar();
}

QCoro::Task<> RegistroCorreos::cargar() {
    QPointer<RegistroCorreos> vivo(this);
    std::optional<QList<CorreoEnviado>> correos;
    std::optional<QString> fallo;
    try {
        correos = co_await correosEnviados(store_);
    } catch (...) {
        fallo = descripcion(std::current_exception());
    }
    if (!vivo) co_return;
    correos_ = std::move(correos);
    fallo_ = std::move(fallo);
    mostrar();
}

void RegistroCorreos::mostrar() {
    if (fallo_) {
        error_->setText(*fallo_);
        paginas_->setCurrentWidget(paginas_->widget(0));
        tipos_->hide();
        return;
    }
    if (!correos_) {
        paginas_->setCurrentWidget(paginas_->widget(1));
        tipos_->hide();
        return;
    }
    // The kinds' labels in plain code-point order, each once.
    QStringList etiquetas;
    for (const CorreoEnviado& c : *correos_) {
        const QString e = TipoCorreo::nombre(c.tipo);
        if (!etiquetas.contains(e)) etiquetas.append(e);
    }
    std::sort(etiquetas.begin(), etiquetas.end(),
              [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    {
        const QSignalBlocker bloqueo(tipos_);
        tipos_->clear();
        tipos_->addItem(QStringLiteral("Todos"), QString());
        for (const QString& e : etiquetas)
            tipos_->addItem(textoMenu(e), e);
        tipos_->setCurrentIndex(std::max(0, tipos_->findData(tipo_)));
    }
    tipos_->setVisible(!correos_->isEmpty());
    QList<CorreoEnviado> filtrados;
    for (const CorreoEnviado& c : *correos_)
        if (tipo_.isEmpty() || TipoCorreo::nombre(c.tipo) == tipo_) filtrados.append(c);
    modelo_->setCorreos(filtrados);
    paginas_->setCurrentWidget(filtrados.isEmpty() ? paginas_->widget(2) : lista_);
}
