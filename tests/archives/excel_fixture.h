#pragma once
// The archive fixture with the workbook service: workbooks go to the program
// folder's Excel folder, the opener is captured, workbooks are read back.
#include "archive_fixture.h"
#include "archives/excel/excelexport.h"
#include "archives/excel/workbookreader.h"
#include "model/schemes/scheme.h"
#include "model/schemes/schemeset.h"

#include <QDirIterator>

namespace kordan::test {

class ExcelFixture : public ArchiveFixture {
protected:
    std::unique_ptr<ExcelExport> excel;
    QStringList opened;

    void SetUp() override {
        ArchiveFixture::SetUp();
        makeExcel({});
    }
    void TearDown() override {
        excel.reset();
        ArchiveFixture::TearDown();
    }
    void makeExcel(ExcelExport::Options o) {
        excel.reset();
        excel = std::make_unique<ExcelExport>(ws, o);
        excel->opener = [this](const QString& p) { opened << p; };
    }
    QString excelDir() const { return program(QStringLiteral("Excel")); }
    // The workbooks (and other files) in the Excel folder, by name.
    QStringList files() const { return QDir(excelDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    static ReadWorkbook read(const QString& path) {
        QString error;
        auto b = readXlsx(path, &error);
        EXPECT_TRUE(b.has_value()) << error.toStdString();
        return b ? *b : ReadWorkbook{};
    }
    // "n:12.5", "t:abc" (shared or inline text), "-" when the cell is empty.
    static QString cell(const ReadWorkbook& b, int row, int column) {
        const ReadCell* c = b.at(row, column);
        if (!c) return QStringLiteral("-");
        if (c->isNumber()) return QStringLiteral("n:") + QString::number(c->number, 'g', 15);
        return QStringLiteral("t:") + c->text;
    }
    Scheme& addScheme(const QString& name) {
        auto s = std::make_unique<Scheme>();
        s->name = name;
        return addProjectScheme(ws.project(), std::move(s));
    }
    SchemeObject* addGrid(Scheme& s, const QString& name, int cols, int rows) {
        SchemeObject* g = s.addObject(SchemeObject(QStringLiteral("TStringGrid"), name));
        g->setInteger(u"ColCount", cols);
        g->setInteger(u"RowCount", rows);
        return g;
    }
};

} // namespace kordan::test
