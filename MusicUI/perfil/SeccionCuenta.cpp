#include "MusicUI/perfil/SeccionCuenta.h"

#include "MusicCore/Texto.h"
#include "MusicData/Servidor.h"
#include "MusicStore/Store.h"
#include "MusicStore/TareasStore.h"
#include "MusicUI/componentes/ContrasenaNueva.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/Indicador.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* titulo(const QString& texto, QWidget* padre) {
    auto* t = etiquetaPlana(texto, padre);
    t->setObjectName(QStringLiteral("titulo"));
    t->setFont(Estilo::fuente(Estilo::Texto::headline));
    t->setAlignment(Qt::AlignCenter);
    t->setWordWrap(true);
    return t;
}

QLabel* textoError(QWidget* padre) {
    auto* e = etiquetaAjustada(QString(), padre);
    e->setObjectName(QStringLiteral("error"));
    e->setFont(Estilo::fuente(Estilo::Texto::footnote));
    Estilo::colorearSiguiendo(e, &Estilo::rojo);
    e->hide();
    return e;
}

void ponerError(QLabel* etiqueta, const QString& texto) {
    etiqueta->setText(texto);
    etiqueta->setVisible(!texto.isEmpty());
}

// The frame of a sheet: its name, title and column.
QVBoxLayout* marco(QDialog* hoja, const QString& nombre, const QString& texto) {
    hoja->setObjectName(nombre);
    hoja->setAttribute(Qt::WA_DeleteOnClose);
    hoja->setWindowTitle(texto);
    auto* columna = new QVBoxLayout(hoja);
    columna->setContentsMargins(20, 16, 20, 16);
    columna->setSpacing(10);
    columna->addWidget(titulo(texto, hoja));
    return columna;
}

// The foot of a sheet: the red error text, then "Cancelar" and the action. The action's
// button never closes the sheet by itself: only a success does.
QPushButton* barra(QDialog* hoja, QVBoxLayout* columna, QLabel*& error, const QString& accion,
                   const QString& nombre) {
    error = textoError(hoja);
    columna->addWidget(error);
    columna->addStretch(1);
    auto* caja = new QDialogButtonBox(hoja);
    auto* cancelar = caja->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancelar->setObjectName(QStringLiteral("cancelar"));
    cancelar->setAutoDefault(false);
    auto* boton = caja->addButton(accion, QDialogButtonBox::ActionRole);
    boton->setObjectName(nombre);
    boton->setAutoDefault(false);
    QObject::connect(caja, &QDialogButtonBox::rejected, hoja, &QDialog::reject);
    columna->addWidget(caja);
    return boton;
}

QLineEdit* campoSecreto(const QString& aviso, const QString& nombre, QWidget* padre) {
    auto* c = new QLineEdit(padre);
    c->setObjectName(nombre);
    c->setEchoMode(QLineEdit::Password);
    c->setPlaceholderText(aviso);
    c->setAccessibleName(aviso);
    return c;
}

} // namespace

HojaCuenta::HojaCuenta(Store& store, QWidget* padre)
    : QDialog(padre)
    , store_(store) {}

QCoro::Task<bool> HojaCuenta::intentar(std::function<QCoro::Task<>(Servidor&)> operacion) {
    QPointer<HojaCuenta> vivo(this);
    const std::shared_ptr<Servidor> servidor = store_.servidorCompartido();
    trabajando_ = true;
    ponerError(error_, QString());
    actualizar();
    try {
        co_await operacion(*servidor);
    } catch (...) {
        if (vivo) {
            ponerError(error_, descripcion(std::current_exception()));
            trabajando_ = false;
            actualizar();
        }
        co_return false;
    }
    co_return true;
}

HojaCambiarContrasena::HojaCambiarContrasena(Store& store, bool crear, QWidget* padre)
    : HojaCuenta(store, padre) {
    auto* columna =
        marco(this, QStringLiteral("hojaContrasena"),
              crear ? QStringLiteral("Crear contraseña") : QStringLiteral("Cambiar contraseña"));
    nueva_ = campoSecreto(QStringLiteral("Contraseña nueva"), QStringLiteral("nueva"), this);
    repetir_ = campoSecreto(QStringLiteral("Repítela"), QStringLiteral("repetir"), this);
    columna->addWidget(nueva_);
    columna->addWidget(repetir_);
    pie_ = etiquetaAjustada(QString(), this);
    pie_->setObjectName(QStringLiteral("pie"));
    pie_->setFont(Estilo::fuente(Estilo::Texto::footnote));
    columna->addWidget(pie_);
    guardar_ = barra(this, columna, error_, QStringLiteral("Guardar"), QStringLiteral("guardar"));

    connect(nueva_, &QLineEdit::textChanged, this, &HojaCambiarContrasena::actualizar);
    connect(repetir_, &QLineEdit::textChanged, this, &HojaCambiarContrasena::actualizar);
    connect(nueva_, &QLineEdit::returnPressed, this, &HojaCambiarContrasena::guardar);
    connect(repetir_, &QLineEdit::returnPressed, this, &HojaCambiarContrasena::guardar);
    connect(guardar_, &QPushButton::clicked, this, &HojaCambiarContrasena::guardar);
    nueva_->setFocus();
    actualizar();
}

bool HojaCambiarContrasena::listo() const {
    return contarGrafemas(nueva_->text()) >= 6 && !contrasenaLarga(nueva_->text()) &&
           repetir_->text() == nueva_->text();
}

void HojaCambiarContrasena::actualizar() {
    const bool distintas = !repetir_->text().isEmpty() && repetir_->text() != nueva_->text();
    // A password too long to be taken says so first: repeating it would not help.
    const bool larga = contrasenaLarga(nueva_->text());
    pie_->setText(larga       ? pistaContrasenaLarga()
                  : distintas ? QStringLiteral("Las contraseñas no coinciden.")
                              : textoMinimoContrasena());
    // The rule in grey, as at sign-up; the mismatch, an error, in red.
    if (distintas && !larga)
        Estilo::colorearSiguiendo(pie_, &Estilo::rojo);
    else
        Estilo::colorearSiguiendo(
            pie_, [](const QPalette& p) { return Estilo::color(Estilo::Nivel::secundario, p); });
    guardar_->setText(trabajando_ ? QStringLiteral("Guardando…") : QStringLiteral("Guardar"));
    guardar_->setEnabled(listo() && !trabajando_);
}

void HojaCambiarContrasena::guardar() {
    if (!listo() || trabajando_ || !store_.servidor()) return;
    cambiar(nueva_->text());
}

QCoro::Task<> HojaCambiarContrasena::cambiar(QString nueva) {
    QPointer<HojaCambiarContrasena> vivo(this);
    // (Arguments of a co_await are named objects: g++ 12 may destroy a temporary there twice.)
    std::function<QCoro::Task<>(Servidor&)> operacion = [nueva](Servidor& s) {
        return s.cambiarContrasena(nueva);
    };
    const bool hecho = co_await intentar(std::move(operacion));
    if (!hecho || !vivo) co_return;
    // Still working: the sheet goes as it is.
    accept();
}

HojaEliminarCuenta::HojaEliminarCuenta(Store& store, QWidget* padre)
    : HojaCuenta(store, padre) {
    auto* columna =
        marco(this, QStringLiteral("hojaEliminarCuenta"), QStringLiteral("Eliminar mi cuenta"));
    columna->addWidget(etiquetaAjustada(
        QStringLiteral("Se borran tu cuenta, tu acceso y tu perfil. No se puede deshacer."), this));
    indicador_ = new Indicador(22, this);
    indicador_->setObjectName(QStringLiteral("cargando"));
    columna->addWidget(indicador_, 0, Qt::AlignHCenter);
    auto* lista = new QWidget(this);
    lista->setObjectName(QStringLiteral("iglesias"));
    filas_ = new QVBoxLayout(lista);
    filas_->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(lista);
    confirmacion_ = new QLineEdit(this);
    confirmacion_->setObjectName(QStringLiteral("confirmacion"));
    confirmacion_->setPlaceholderText(QStringLiteral("Escribe ELIMINAR"));
    confirmacion_->setAccessibleName(QStringLiteral("Escribe ELIMINAR"));
    confirmacion_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    columna->addWidget(confirmacion_);
    auto* pie = etiquetaAjustada(QStringLiteral("Para confirmar, escribe ELIMINAR."), this);
    pie->setFont(Estilo::fuente(Estilo::Texto::footnote));
    Estilo::colorear(pie, Estilo::Nivel::secundario);
    columna->addWidget(pie);
    eliminar_ =
        barra(this, columna, error_, QStringLiteral("Eliminar"), QStringLiteral("eliminar"));
    Estilo::colorearDestructivo(eliminar_);

    connect(confirmacion_, &QLineEdit::textChanged, this, &HojaEliminarCuenta::actualizar);
    connect(confirmacion_, &QLineEdit::returnPressed, this, &HojaEliminarCuenta::eliminar);
    connect(eliminar_, &QPushButton::clicked, this, &HojaEliminarCuenta::eliminar);
    confirmacion_->setFocus();
    actualizar();
}

void HojaEliminarCuenta::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    if (pedida_) return;
    pedida_ = true;
    cargar();
}

QCoro::Task<> HojaEliminarCuenta::cargar() {
    QPointer<HojaEliminarCuenta> vivo(this);
    const std::shared_ptr<Servidor> servidor = store_.servidorCompartido();
    QList<IglesiaAfectada> iglesias;
    bool leidas = false;
    if (servidor) {
        try {
            iglesias = co_await servidor->antesDeEliminarCuenta();
            leidas = true;
        } catch (...) {
        }
    }
    if (!vivo) co_return;
    mostrarIglesias(iglesias, leidas);
}

void HojaEliminarCuenta::mostrarIglesias(const QList<IglesiaAfectada>& iglesias, bool leidas) {
    cargada_ = true;
    indicador_->hide();
    const auto fila = [this](const QString& simbolo, const QColor& color, const QString& texto,
                             const QString& nombre) {
        auto* f = new QWidget;
        f->setObjectName(nombre);
        auto* h = new QHBoxLayout(f);
        h->setContentsMargins(0, 0, 0, 0);
        auto* icono = new QLabel(f);
        icono->setPixmap(pixmapSimbolo(simbolo, 18, color, devicePixelRatioF()));
        icono->setAlignment(Qt::AlignTop);
        auto* etiqueta = etiquetaAjustada(texto, f);
        etiqueta->setObjectName(QStringLiteral("texto"));
        h->addWidget(icono, 0, Qt::AlignTop);
        h->addWidget(etiqueta, 1);
        filas_->addWidget(f);
        return etiqueta;
    };
    for (const IglesiaAfectada& i : iglesias) {
        auto* nombre = new EtiquetaElidida(i.nombre);
        nombre->setObjectName(QStringLiteral("nombreIglesia"));
        nombre->setFont(Estilo::fuente(Estilo::Texto::headline));
        filas_->addWidget(nombre);
        if (i.seBorra) {
            auto* t = fila(QStringLiteral("exclamationmark.triangle.fill"), colorRojo(),
                           QStringLiteral("Nadie más tiene cuenta aquí: la iglesia se borra "
                                          "completa, con sus canciones, eventos y equipos."),
                           QStringLiteral("seBorra"));
            Estilo::colorearSiguiendo(t, &Estilo::rojo);
        } else {
            fila(QStringLiteral("building.columns"),
                 Estilo::color(Estilo::Nivel::secundario, palette()),
                 QStringLiteral("La iglesia sigue; tu ficha queda sin cuenta. Si eras el único "
                                "administrador, otra persona toma tu lugar."),
                 QStringLiteral("sigue"));
        }
    }
    // Unread, nobody may delete a church without knowing it could go with the account.
    if (!leidas) {
        auto* t = fila(QStringLiteral("exclamationmark.triangle.fill"), colorRojo(),
                       QStringLiteral("No pude revisar tus iglesias. Si nadie más tiene cuenta en "
                                      "una de ellas, se borra completa, con sus canciones, "
                                      "eventos y equipos."),
                       QStringLiteral("sinLeer"));
        Estilo::colorearSiguiendo(t, &Estilo::rojo);
    }
}

void HojaEliminarCuenta::actualizar() {
    eliminar_->setText(trabajando_ ? QStringLiteral("Eliminando…") : QStringLiteral("Eliminar"));
    const bool escrito =
        recortarEspacios(confirmacion_->text()).toUpper() == QLatin1String("ELIMINAR");
    eliminar_->setEnabled(escrito && !trabajando_);
}

void HojaEliminarCuenta::eliminar() {
    if (!eliminar_->isEnabled() || trabajando_ || !store_.servidor()) return;
    borrar();
}

QCoro::Task<> HojaEliminarCuenta::borrar() {
    QPointer<HojaEliminarCuenta> vivo(this);
    Store* store = &store_;
    std::function<QCoro::Task<>(Servidor&)> operacion = [](Servidor& s) {
        return s.eliminarMiCuenta();
    };
    const bool hecho = co_await intentar(std::move(operacion));
    if (!hecho) co_return;
    if (vivo) vivo->accept();
    // The sign-out runs on the store: it ends the profile and this sheet with it.
    cerrarSesionEnFondo(*store);
}

SeccionCuenta::SeccionCuenta(Store& store, QWidget* padre)
    : QWidget(padre)
    , store_(store) {
    setObjectName(QStringLiteral("seccionCuenta"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    auto* seccion = new SeccionFormulario(QStringLiteral("Cuenta"), this);
    columna->addWidget(seccion);
    Servidor* servidor = store_.servidor();
    if (const std::optional<QString> correo = servidor ? servidor->correo() : std::nullopt) {
        auto* valor = new EtiquetaElidida(*correo);
        valor->setObjectName(QStringLiteral("correo"));
        valor->setTextInteractionFlags(Qt::TextSelectableByMouse);
        Estilo::colorear(valor, Estilo::Nivel::secundario);
        seccion->agregar(QStringLiteral("Correo"), valor);
    }
    const auto boton = [&](const QString& simbolo, const QString& texto, const QString& nombre,
                           bool destructivo) {
        auto* b =
            new QPushButton(iconoSimbolo(simbolo, destructivo ? colorRojo() : QColor()), texto);
        b->setObjectName(nombre);
        b->setFlat(true);
        b->setAutoDefault(false);
        b->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 0;"));
        if (destructivo) Estilo::colorearDestructivo(b);
        seccion->agregar(b);
        return b;
    };
    contrasena_ = boton(QStringLiteral("key"), QString(), QStringLiteral("contrasena"), false);
    auto* salir = boton(QStringLiteral("rectangle.portrait.and.arrow.right"),
                        QStringLiteral("Cerrar sesión"), QStringLiteral("cerrarSesion"), false);
    auto* eliminar = boton(QStringLiteral("trash"), QStringLiteral("Eliminar mi cuenta"),
                           QStringLiteral("eliminarCuenta"), true);
    connect(contrasena_, &QPushButton::clicked, this,
            [this] { abrir(new HojaCambiarContrasena(store_, !tieneContrasena(), window())); });
    connect(salir, &QPushButton::clicked, this, [this] { cerrarSesionEnFondo(store_); });
    connect(eliminar, &QPushButton::clicked, this,
            [this] { abrir(new HojaEliminarCuenta(store_, window())); });
    mostrarContrasena();
}

bool SeccionCuenta::tieneContrasena() const {
    Servidor* servidor = store_.servidor();
    return servidor && servidor->tieneContrasena();
}

void SeccionCuenta::mostrarContrasena() {
    // Read afresh: an account made with Apple or Google gets its password from this page.
    contrasena_->setText(tieneContrasena() ? QStringLiteral("Cambiar contraseña")
                                           : QStringLiteral("Crear contraseña"));
}

void SeccionCuenta::showEvent(QShowEvent* evento) {
    mostrarContrasena();
    QWidget::showEvent(evento);
}

void SeccionCuenta::abrir(QDialog* hoja) {
    if (hoja_) {
        hoja->deleteLater();
        return;
    }
    hoja_ = hoja;
    connect(hoja, &QDialog::finished, this, &SeccionCuenta::mostrarContrasena);
    hoja->resize(hoja->sizeHint());
    hoja->open();
}
