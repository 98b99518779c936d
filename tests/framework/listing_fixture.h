// Fixture of the listing tests: the library started and bound to a demo
// database (company 1, which has a logo, is the session's company), a
// scratch table ORBEX.LISTAGEM_TESTE with one column of each kind, grids over
// queries on "Data_Base", and the generated reports rendered to PDF and read back.
#pragma once

#include "framework/U_Listagem.h"
#include "framework/U_Listagem5.h"
#include "plugin/OrbexFin.h"
#include "routines/U_Datamodule_Library.h"
#include "platform/ui/form.h"
#include "platform/ui/grids.h"
#include "tests/routines/library_fixture.h"
#include "tests/platform/report/pdf_text.h"

#include <memory>
#include <string>
#include <vector>

namespace listingtest {

constexpr double kMm = 1.0; // position tolerance
inline double Px(double px) { return px * 25.4 / 96.0; }
constexpr double kFirstLeft = 4; // where the engine puts a band's first element

class ListingTest : public libtest::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        if (HasFatalFailure()) return;
        orbexfin::DBSync(host_.handle());
        DataModule_Library->SetEmpresa(1);
        createScratchTable();
        form_.reset(new ui::Form(nullptr, "F_Grades"));
    }

    void TearDown() override
    {
        form_.reset();
        queries_.clear();
        LibraryTest::TearDown();
    }

    // ORBEX.LISTAGEM_TESTE: CODIGO integer, NOME text, VALOR float, DATA date,
    // OBS memo, OCULTO text; `rows` rows numbered from 1.
    void createScratchTable(int rows = 5)
    {
        std::string sql =
            "DROP TABLE IF EXISTS ORBEX.LISTAGEM_TESTE;"
            "CREATE TABLE ORBEX.LISTAGEM_TESTE (CODIGO NUMBER(9,0), NOME VARCHAR2(40), VALOR NUMBER(12,2), "
            "DATA DATE, OBS CLOB, OCULTO VARCHAR2(10));";
        for (int i = 1; i <= rows; ++i) {
            sql += "INSERT INTO ORBEX.LISTAGEM_TESTE VALUES (" + std::to_string(i) + ", 'Nome" + std::to_string(i) +
                   "', " + std::to_string(i) + ".5, '2024-03-0" + std::to_string(i % 9 + 1) + " 00:00:00', 'Obs" +
                   std::to_string(i) + "', 'Oculto" + std::to_string(i) + "');";
        }
        ASSERT_NO_THROW(database_->exec(sql));
    }

    // An open query on "Data_Base", owned by the fixture.
    db::Query* query(const std::vector<std::string>& lines)
    {
        auto q = std::make_unique<db::Query>("Q_Listagem");
        q->databaseName = "Data_Base";
        q->sql().assign(lines);
        q->open();
        queries_.push_back(std::move(q));
        return queries_.back().get();
    }

    ui::DataSource* source(db::Dataset* ds) { return new ui::DataSource(form_.get(), "DS" + std::to_string(++n_), ds); }

    // A classic grid with the given columns (field, title, width, visible).
    struct Col {
        std::string field, title;
        int width = 64;
        bool visible = true;
    };
    ui::DBGrid* dbGrid(db::Dataset* ds, const std::vector<Col>& cols)
    {
        auto* g = new ui::DBGrid(form_.get(), form_.get(), "DBGrid" + std::to_string(++n_));
        g->setDataSource(source(ds));
        for (const Col& c : cols) {
            ui::Column& col = g->addColumn(c.field);
            col.setTitleCaption(c.title);
            col.setWidth(c.width);
            col.setVisible(c.visible);
        }
        return g;
    }

    template <class View>
    View* view(db::Dataset* ds, const std::vector<Col>& cols)
    {
        auto* grid = new ui::CxGrid(form_.get(), form_.get(), "cxGrid" + std::to_string(++n_));
        auto* v = new View(form_.get(), grid, "cxGridView" + std::to_string(++n_));
        v->dataController().setDataSource(source(ds));
        for (const Col& c : cols) {
            ui::CxGridDBColumn* col = v->createColumn("col" + std::to_string(++n_));
            col->setFieldName(c.field);
            col->setCaption(c.title);
            col->setWidth(c.width);
            col->setVisible(c.visible);
        }
        return v;
    }

    pdftext::Document render(report::Report& r, int expectedPages = -1)
    {
        const std::string file = (files_ / ("listing" + std::to_string(++n_) + ".pdf")).string();
        const int pages = r.exportToPdf(file);
        if (expectedPages >= 0) { EXPECT_EQ(pages, expectedPages); }
        if (pages == 0) return {};
        lastPdf_ = file;
        return pdftext::Read(file);
    }

    // The rendered files, beside the database's folder (on a server there is none).
    orbex::test::TempDir out_{"orbex-listing"};
    std::filesystem::path files_{out_.path()};
    std::vector<std::unique_ptr<db::Query>> queries_; // outlive the form's data sources
    ui::Owned<ui::Form> form_;
    std::string lastPdf_;
    int n_ = 0;
};

} // namespace listingtest
