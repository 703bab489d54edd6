#include "MusicUI/perfil/FotoEditable.h"

#include "MusicStore/Perfil.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/DialogoArchivo.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/FocoEnPlanos.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/Indicador.h"

#include <QMenu>
#include <QPainter>
#include <QPointer>

namespace {

constexpr int kLado = 64;
constexpr int kInsignia = 22;

// The camera badge: a brand-colour circle with a ring in the window colour.
class Insignia : public QWidget {
public:
    explicit Insignia(QWidget* padre)
        : QWidget(padre) {
        setFixedSize(kInsignia, kInsignia);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("insignia"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Window));
        p.drawEllipse(rect());
        p.setBrush(colorVelkaro());
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        // 10 pt glyph, white.
        const int glifo = 10;
        const QPixmap camara =
            pixmapSimbolo(QStringLiteral("camera.fill"), glifo, Qt::white, devicePixelRatioF());
        p.drawPixmap(QRect((width() - glifo) / 2, (height() - glifo) / 2, glifo, glifo), camara);
    }
};

} // namespace

FotoEditable::FotoEditable(Store& store, const Miembro& miembro, QWidget* padre)
    : QToolButton(padre)
    , store_(store)
    , miembro_(miembro) {
    setObjectName(QStringLiteral("fotoEditable"));
    setFixedSize(kLado, kLado);
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolTip(QStringLiteral("Cambiar foto"));
    setAccessibleName(QStringLiteral("Cambiar foto"));
    setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"
                                 "QToolButton::menu-indicator { image: none; width: 0; }"));
    avatar_ = new Avatar(miembro_, kLado, this);
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatar_->setGeometry(0, 0, kLado, kLado);
    insignia_ = new Insignia(this);
    insignia_->move(kLado - kInsignia, kLado - kInsignia);
    indicador_ = new Indicador(20, this);
    indicador_->setObjectName(QStringLiteral("subiendo"));
    indicador_->setAttribute(Qt::WA_TransparentForMouseEvents);
    indicador_->setGeometry(0, 0, kLado, kLado);
    indicador_->hide();
    // The avatar covers the button whole, and with it any focus the style would draw.
    marcarFoco(this, kLado / 2.0);
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("menuFoto"));
    setMenu(menu_);
    construirMenu();
}

void FotoEditable::setMiembro(const Miembro& miembro) {
    if (miembro == miembro_) return;
    miembro_ = miembro;
    avatar_->setMiembro(miembro_);
    construirMenu();
}

void FotoEditable::construirMenu() {
    // Old actions go later: the menu may be showing when the member changes.
    for (QAction* a : menu_->actions()) {
        menu_->removeAction(a);
        a->deleteLater();
    }
    if (miembro_.fotoRuta) {
        QAction* cambiar = menu_->addAction(iconoSimbolo(QStringLiteral("photo")),
                                            QStringLiteral("Cambiar foto…"));
        cambiar->setObjectName(QStringLiteral("cambiarFoto"));
        connect(cambiar, &QAction::triggered, this, &FotoEditable::elegirArchivo);
        QAction* quitar = menu_->addAction(iconoSimbolo(QStringLiteral("trash"), colorRojo()),
                                           QStringLiteral("Quitar foto"));
        quitar->setObjectName(QStringLiteral("quitarFoto"));
        connect(quitar, &QAction::triggered, this, [this] { quitarFoto(store_); });
    } else {
        QAction* poner =
            menu_->addAction(iconoSimbolo(QStringLiteral("photo")), QStringLiteral("Poner foto…"));
        poner->setObjectName(QStringLiteral("ponerFoto"));
        connect(poner, &QAction::triggered, this, &FotoEditable::elegirArchivo);
    }
}

void FotoEditable::elegirArchivo() {
    PedidoArchivo pedido;
    pedido.titulo = QStringLiteral("Elige una foto");
    pedido.nombreObjeto = QStringLiteral("elegirFoto");
    pedido.filtros = {QStringLiteral(
        "Imágenes (*.jpg *.jpeg *.png *.heic *.heif *.webp *.gif *.bmp *.tif *.tiff)")};
    pedido.carpeta = QStandardPaths::PicturesLocation;
    abrirDialogoArchivo(this, pedido, this, [this](const QString& ruta) { archivoElegido(ruta); });
}

void FotoEditable::archivoElegido(const QString& ruta) {
    if (ruta.isEmpty()) return;
    subir(ruta);
}

QCoro::Task<> FotoEditable::subir(QString ruta) {
    QPointer<FotoEditable> vivo(this);
    Store* store = &store_;
    setSubiendo(true);
    // Never throws; failures end in the store's error.
    co_await ponerFotoDeArchivo(*store, ruta);
    if (vivo) vivo->setSubiendo(false);
}

void FotoEditable::setSubiendo(bool subiendo) {
    subiendo_ = subiendo;
    indicador_->setVisible(subiendo);
}
