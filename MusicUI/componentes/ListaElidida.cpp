#include "MusicUI/componentes/ListaElidida.h"

#include "MusicUI/componentes/Formato.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>

QString entradaQueCabe(const QStyleOptionComboBox& opcion, const QStyle& estilo,
                       const QWidget* lista, const QFontMetrics& metricas) {
    const QRect campo =
        estilo.subControlRect(QStyle::CC_ComboBox, &opcion, QStyle::SC_ComboBoxEditField, lista);
    const int icono = opcion.currentIcon.isNull() ? 0 : opcion.iconSize.width() + 4;
    // The label is drawn a pixel in from each side of the field.
    return metricas.elidedText(opcion.currentText, Qt::ElideRight, campo.width() - icono - 2);
}

namespace {

class ElisionDeLista : public QObject {
public:
    explicit ElisionDeLista(QComboBox* lista)
        : QObject(lista)
        , lista_(lista)
        , ayudaPropia_(lista->toolTip()) {
        if (lista->minimumContentsLength() == 0) lista->setMinimumContentsLength(8);
        lista->installEventFilter(this);
        connect(lista, &QComboBox::currentTextChanged, this, &ElisionDeLista::actualizar);
        connect(lista, &QComboBox::currentIndexChanged, this, &ElisionDeLista::actualizar);
        actualizar();
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (objeto != lista_) return false;
        switch (evento->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            actualizar();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The label as QComboBox hands it to its style, the placeholder included.
    QStyleOptionComboBox opcion() const {
        QStyleOptionComboBox o;
        o.initFrom(lista_);
        o.editable = false;
        o.frame = lista_->hasFrame();
        o.currentText = lista_->currentText();
        if (lista_->currentIndex() < 0 && !lista_->placeholderText().isEmpty())
            o.currentText = lista_->placeholderText();
        o.currentIcon = lista_->itemIcon(lista_->currentIndex());
        o.iconSize = lista_->iconSize();
        o.subControls = QStyle::SC_All;
        return o;
    }

    void actualizar() {
        QString ayuda = ayudaPropia_;
        if (!lista_->isEditable()) {
            const QStyleOptionComboBox o = opcion();
            if (entradaQueCabe(o, *lista_->style(), lista_, lista_->fontMetrics()) != o.currentText)
                ayuda = textoAyuda(o.currentText);
        }
        if (lista_->toolTip() != ayuda) lista_->setToolTip(ayuda);
    }

    QComboBox* lista_;
    QString ayudaPropia_;
};

} // namespace

void elidirLista(QComboBox* lista) {
    new ElisionDeLista(lista);
}
