#pragma once

#include <QColor>
#include <QFrame>
#include <QPalette>

#include <functional>
#include <optional>

class QMenu;

// A row or card that acts on a click (or Enter/Space) and may offer a context menu (also on
// the Menu key); it highlights under the pointer and shows its focus when it acts.
class FilaPulsable : public QFrame {
    Q_OBJECT
public:
    explicit FilaPulsable(QWidget* padre = nullptr);

    void setAlPulsar(std::function<void()> alPulsar);
    // Fills the row's context menu; none without it.
    void setMenu(std::function<void(QMenu&)> llenar) { llenar_ = std::move(llenar); }
    bool pulsable() const { return bool(alPulsar_); }
    // The context menu as the row would show it; nullptr without one. The caller owns it.
    QMenu* crearMenu(QWidget* padre);
    void pulsar();
    // A rounded fill behind the content, its colour taken from the palette at each paint.
    void setFondo(qreal radio, std::function<QColor(const QPalette&)> relleno);

protected:
    void mousePressEvent(QMouseEvent* evento) override;
    void mouseReleaseEvent(QMouseEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void contextMenuEvent(QContextMenuEvent* evento) override;
    void enterEvent(QEnterEvent* evento) override;
    void leaveEvent(QEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;

private:
    std::function<void()> alPulsar_;
    std::function<void(QMenu&)> llenar_;
    bool encima_ = false;
    qreal radio_ = 8;
    std::function<QColor(const QPalette&)> relleno_;
};

class QLabel;

// A note on the secondary background: a symbol and a wrapped text ("textoMensaje"), closed by a
// click. The screen keeps the text and calls `alCerrar` to forget it.
class AvisoCerrable : public FilaPulsable {
    Q_OBJECT
public:
    AvisoCerrable(const QString& simbolo, std::function<void()> alCerrar, QWidget* padre = nullptr);

    // Shows the text, or hides the note without one.
    void mostrar(const std::optional<QString>& texto);

private:
    QLabel* texto_;
};
