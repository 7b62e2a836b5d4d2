#pragma once

#include "printing/PrintingUtility.h"
#include "printing/ReportTemplate.h"

#include <QDialog>
#include <QGraphicsRectItem>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QGraphicsScene;
class QGraphicsView;
class QLineEdit;
class QSpinBox;
class QToolBar;
class TReportDesignerForm;

// One element on the designer's canvas (scene units are millimetres). Dragging moves it,
// dragging its lower-right corner resizes it; the form applies the change on release.
class TDesignerItem : public QGraphicsRectItem
{
public:
    TDesignerItem(TReportDesignerForm& form, int index, const QRectF& rectMm);
    int index() const { return m_index; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    bool nearCorner(const QPointF& point) const;

    TReportDesignerForm& m_form;
    int m_index;
    bool m_resizing = false;
    QPointF m_pressScene;
    QRectF m_startRect;
};

// "模板设计": edits one template file. The canvas shows one label drawn by the report
// engine with sample values, so what is seen is what prints; the property panel edits the
// selected element in millimetres, the grid panel the sheet. Every edit can be undone.
class TReportDesignerForm : public QDialog
{
    Q_OBJECT

public:
    TReportDesignerForm(const QString& path, TPrintingUtility utility, QWidget* parent = nullptr);

    const TReportTemplate& currentTemplate() const { return m_template; }
    int selectedElement() const { return m_selected; }
    void selectElement(int index);
    void addElement(TElementKind kind);
    void deleteSelected();
    // Moves (or with `resize` resizes) the selected element by dx, dy mm.
    void nudge(double dx, double dy, bool resize);
    void setElementRect(int index, const QRectF& rectMm);
    void undo();
    bool canUndo() const { return !m_undo.isEmpty(); }
    bool save();
    // Any change to the template goes through here: it is remembered for undo.
    void change(const std::function<void(TReportTemplate&)>& edit);
    QImage renderSample(double dotsPerMm) const;

    QGraphicsView* Canvas;
    QToolBar* Tools;
    QDoubleSpinBox* XSpin;
    QDoubleSpinBox* YSpin;
    QDoubleSpinBox* WidthSpin;
    QDoubleSpinBox* HeightSpin;
    QLineEdit* TextEdit;
    QFontComboBox* FontCombo;
    QDoubleSpinBox* FontSizeSpin;
    QCheckBox* BoldCheck;
    QComboBox* AlignCombo;
    QComboBox* FitCombo;
    QComboBox* BarcodeCombo;
    QCheckBox* HumanReadableCheck;
    QDoubleSpinBox* ModuleSpin;
    QDoubleSpinBox* LineWidthSpin;
    QDoubleSpinBox* PageWidthSpin;
    QDoubleSpinBox* PageHeightSpin;
    QDoubleSpinBox* MarginLeftSpin;
    QDoubleSpinBox* MarginTopSpin;
    QDoubleSpinBox* LabelWidthSpin;
    QDoubleSpinBox* LabelHeightSpin;
    QSpinBox* ColumnsSpin;
    QSpinBox* RowsSpin;
    QDoubleSpinBox* GapXSpin;
    QDoubleSpinBox* GapYSpin;
    QComboBox* OrderCombo;
    QSpinBox* StartSpin;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    QWidget* buildProperties();
    QWidget* buildGridSettings();
    void refresh();
    void fitCanvas();
    void showProperties();
    void showGrid();
    void connectEditors();

    QString m_path;
    TPrintingUtility m_utility;
    TReportTemplate m_template;
    QList<TReportTemplate> m_undo;
    QGraphicsScene* m_scene;
    int m_selected = -1;
    bool m_showing = false;
    bool m_modified = false;
    bool m_refitting = false;
    double m_fittedScale = 1;
};

// Opens the designer modally on `path` (the default designer of the printing utility).
void DesignReportTemplateFile(const QString& path, TPrintingUtility utility, QWidget* parent);
