// Shared pieces of the report engine tests: a scratch folder, rendering to PDF
// and reading it back, and conversions between layout pixels and millimetres.
#pragma once

#include "platform/report/report.h"
#include "tests/platform/report/pdf_text.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace reporttest {

constexpr double kMmTolerance = 1.0; // what the printed output must keep to

inline double PxToMm(double px) { return px * 25.4 / 96.0; }

class PdfTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    std::string path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }

    // Renders to a PDF file and reads it back.
    pdftext::Document renderPdf(report::Report& r, const std::string& name = "out.pdf")
    {
        const std::string file = path(name);
        const int pages = r.exportToPdf(file);
        pdftext::Document doc = pdftext::Read(file);
        EXPECT_EQ(pages, static_cast<int>(doc.pages.size()));
        return doc;
    }
};

} // namespace reporttest
