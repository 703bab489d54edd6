#pragma once

#include <QPlainTextEdit>

// A multi-line text field without a frame that grows with its text between a least and a most
// number of lines, then scrolls. Tab moves on to the next field.
class CampoLineas : public QPlainTextEdit {
    Q_OBJECT
public:
    CampoLineas(int minimo, int maximo, QWidget* padre = nullptr);

    // The lines the field shows now.
    int lineasVisibles() const { return visibles_; }

protected:
    void resizeEvent(QResizeEvent* evento) override;
    void changeEvent(QEvent* evento) override;

private:
    void ajustar();

    int minimo_;
    int maximo_;
    int visibles_ = 0;
};
