/*
 * Builds the chart panel shown beside a grid: a diagram selector above a chart view, rebuilt from
 * the grid's current rows when the selection or the grid's data changes. readGrid turns the
 * visible columns into categories and numeric series. buildChart makes one pie, line/area or bar
 * chart of the chosen kind from them. Each rebuild creates a new QChart, gives it to the view and
 * deletes the previous one.
 */
#include "shell/GridView.h"

#include "foundation/PagedQueryModel.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHorizontalBarSeries>
#include <QHorizontalStackedBarSeries>
#include <QAreaSeries>
#include <QBarSeries>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPieSeries>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QHBoxLayout>

namespace {

// The selector stores these as ints and casts them back, so its items and this enum must stay in
// step.
enum class Diagram { Column, Bar, Line, Area, Pie, StackedColumn, StackedBar };

struct ChartData
{
    QStringList categories;
    QStringList seriesNames;
    QList<QList<double>> values; // per series, per category
};

bool isNumber(ColumnType type)
{
    // Identity is not a number here, so the key column never becomes a series.
    return type == ColumnType::Int || type == ColumnType::SmallInt || type == ColumnType::Money;
}

// The rows the grid shows now: the first visible non-numeric column names the categories,
// every visible numeric column (the key excepted) is a series. A grid may name the
// category column ("chartCategoryField") and cap the rows charted ("chartRowLimit"), as a
// ranking does.
ChartData readGrid(TGridView* grid)
{
    ChartData data;
    const QList<DataFieldDef> defs = grid->fields();
    // A negative column here lets the loop below take the first eligible non-numeric column.
    int categoryColumn = grid->columnOf(grid->property("chartCategoryField").toString());
    // An unset property reads as 0, which the row loop treats as no limit.
    const int rowLimit = grid->property("chartRowLimit").toInt();
    QList<int> seriesColumns;
    for (int i = 0; i < defs.size(); ++i) {
        // Skipped: fields not visible, columns hidden in the view, and Identity columns.
        if (!defs[i].visible || grid->tableView()->isColumnHidden(i) || defs[i].type == ColumnType::Identity)
            continue;
        // The category column is never also a series, even when it is numeric.
        if (i == categoryColumn)
            continue;
        if (isNumber(defs[i].type)) {
            seriesColumns.append(i);
            data.seriesNames.append(defs[i].label);
        } else if (categoryColumn < 0) {
            categoryColumn = i;
        }
    }
    // One value list per series, even when there are no rows.
    data.values.resize(seriesColumns.size());
    QAbstractItemModel* model = grid->tableView()->model();
    if (!model)
        return data;
    // With chartRowLimit 10 and 25 rows, rows 0..9 are charted.
    for (int row = 0; row < model->rowCount() && (rowLimit <= 0 || row < rowLimit); ++row) {
        if (grid->isGridMode() && !grid->pagedModel()->isRowLoaded(row))
            break; // a chart shows what has been read, never waits for the rest
        // Without a category column, rows are numbered from 1.
        data.categories.append(categoryColumn >= 0 ? model->index(row, categoryColumn).data().toString()
                                                   : QString::number(row + 1));
        for (int s = 0; s < seriesColumns.size(); ++s)
            data.values[s].append(model->index(row, seriesColumns[s]).data(Qt::EditRole).toDouble());
    }
    return data;
}

QChart* buildChart(const ChartData& data, Diagram diagram)
{
    auto* chart = new QChart;
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignBottom);
    if (diagram == Diagram::Pie) {
        auto* pie = new QPieSeries;
        // A pie shows only the first series; with no numeric column the list is empty and so is
        // the pie.
        const QList<double> values = data.values.value(0);
        double total = 0;
        for (double value : values)
            total += value;
        for (int i = 0; i < values.size(); ++i) {
            QPieSlice* slice = pie->append(data.categories.value(i), values[i]);
            // One arg() call: a category (a title, a reader's name) may itself hold "%1".
            slice->setLabel(QStringLiteral("%1: %2 (%3%)")
                                .arg(data.categories.value(i), QString::number(values[i]),
                                     QString::number(total > 0 ? values[i] * 100.0 / total : 0.0, 'f', 1)));
            slice->setLabelVisible(true);
            slice->setLabelPosition(QPieSlice::LabelOutside); // with its leader line
        }
        chart->addSeries(pie);
        return chart;
    }

    auto* axisX = new QBarCategoryAxis;
    axisX->append(data.categories);
    auto* axisY = new QValueAxis;
    if (diagram == Diagram::Line || diagram == Diagram::Area) {
        chart->addAxis(axisX, Qt::AlignBottom);
        chart->addAxis(axisY, Qt::AlignLeft);
        double top = 0;
        for (int s = 0; s < data.values.size(); ++s) {
            auto* line = new QLineSeries;
            line->setName(data.seriesNames[s]);
            auto* markers = new QScatterSeries;
            markers->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
            markers->setMarkerSize(7);
            for (int i = 0; i < data.values[s].size(); ++i) {
                line->append(i, data.values[s][i]);
                markers->append(i, data.values[s][i]);
                top = qMax(top, data.values[s][i]);
            }
            line->setPointLabelsVisible(true);
            line->setPointLabelsFormat(QStringLiteral("@yPoint"));
            line->setPointLabelsClipping(false);
            QAbstractSeries* shown = line;
            if (diagram == Diagram::Area) {
                auto* area = new QAreaSeries(line);
                area->setName(data.seriesNames[s]);
                shown = area;
            }
            chart->addSeries(shown);
            shown->attachAxis(axisY);
            // Category positions 0..n-1 on a value axis of their own, hidden under the categories.
            auto* positions = new QValueAxis;
            // Four points give the range -0.5..3.5, placing the points under the four category
            // labels; no points gives -0.5..0.5.
            positions->setRange(-0.5, qMax(0.5, data.values[s].size() - 0.5));
            positions->setVisible(false);
            chart->addAxis(positions, Qt::AlignBottom);
            shown->attachAxis(positions);
            if (diagram == Diagram::Line) {
                chart->addSeries(markers);
                markers->attachAxis(positions);
                markers->attachAxis(axisY);
                // Hides the markers' own legend entry so each series appears once.
                chart->legend()->markers(markers).value(0)->setVisible(false);
            } else {
                // In Area mode the markers were never added to the chart, which therefore does not
                // own them.
                delete markers;
            }
        }
        // A top value of 20 gives a maximum of 24; all-zero data gives the range 0..1.
        axisY->setRange(0, top * 1.15 + 1);
        return chart;
    }

    QAbstractBarSeries* bars = nullptr;
    switch (diagram) {
    case Diagram::Bar:
        bars = new QHorizontalBarSeries;
        break;
    case Diagram::StackedColumn:
        bars = new QStackedBarSeries;
        break;
    case Diagram::StackedBar:
        bars = new QHorizontalStackedBarSeries;
        break;
    default:
        bars = new QBarSeries;
        break;
    }
    const bool stacked = diagram == Diagram::StackedColumn || diagram == Diagram::StackedBar;
    for (int s = 0; s < data.values.size(); ++s) {
        auto* set = new QBarSet(data.seriesNames[s]);
        // Stacked labels sit centred inside their segments, so they are white; other labels sit
        // outside the bar ends, so they are black.
        set->setLabelColor(stacked ? Qt::white : Qt::black);
        for (double value : data.values[s])
            set->append(value);
        bars->append(set);
    }
    bars->setLabelsVisible(true);
    bars->setLabelsPosition(stacked ? QAbstractBarSeries::LabelsCenter : QAbstractBarSeries::LabelsOutsideEnd);
    chart->addSeries(bars);
    const bool horizontal = diagram == Diagram::Bar || diagram == Diagram::StackedBar;
    // Horizontal kinds swap the axes so the categories run down the left side.
    chart->addAxis(axisX, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(axisY, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    bars->attachAxis(axisX);
    bars->attachAxis(axisY);
    if (data.categories.isEmpty()) {
        axisY->setRange(0, 1); // no rows: an empty axis rather than a range of NaN
        return chart;
    }
    // Rounds the range to readable tick values before the extra headroom is added.
    axisY->applyNiceNumbers();
    if (!stacked)
        axisY->setMax(axisY->max() * 1.1); // room for the captions outside the bars
    return chart;
}

} // namespace

QWidget* TDevExpress::CreateGridDBChartView(QWidget* parent, TGridView* grid)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("chartView"));
    auto* layout = new QVBoxLayout(panel);
    auto* top = new QHBoxLayout;
    auto* selector = new QComboBox(panel);
    selector->setObjectName(QStringLiteral("diagramSelector"));
    selector->addItem(QStringLiteral("柱形图"), int(Diagram::Column));
    selector->addItem(QStringLiteral("条形图"), int(Diagram::Bar));
    selector->addItem(QStringLiteral("折线图"), int(Diagram::Line));
    selector->addItem(QStringLiteral("面积图"), int(Diagram::Area));
    selector->addItem(QStringLiteral("饼图"), int(Diagram::Pie));
    selector->addItem(QStringLiteral("堆积柱形图"), int(Diagram::StackedColumn));
    selector->addItem(QStringLiteral("堆积条形图"), int(Diagram::StackedBar));
    top->addWidget(new QLabel(QStringLiteral("图表类型："), panel));
    top->addWidget(selector);
    top->addStretch();
    auto* view = new QChartView(panel);
    view->setRenderHint(QPainter::Antialiasing);
    layout->addLayout(top);
    layout->addWidget(view, 1);

    // The QPointer makes a rebuild after the grid is destroyed do nothing.
    QPointer<TGridView> source(grid);
    auto rebuild = [view, selector, source] {
        if (!source)
            return;
        // QChartView::setChart does not delete the previous chart, so it is deleted here once the
        // view holds the new one.
        QChart* old = view->chart();
        view->setChart(buildChart(readGrid(source), Diagram(selector->currentData().toInt())));
        delete old;
    };
    QObject::connect(selector, &QComboBox::currentIndexChanged, panel, rebuild);
    // The panel is the context, so both connections end when the panel is destroyed.
    QObject::connect(grid, &TGridView::dataChanged, panel, rebuild);
    // The first chart is built at once, with the selector's first item, Column.
    rebuild();
    return panel;
}
