// Reads a PDF back for tests: the words of every page with their boxes (from
// `pdftotext -bbox-layout`), the fonts (`pdffonts`) and the images
// (`pdfimages -list`). Positions are converted to millimetres from the page's
// top-left corner. Header-only, so the listing and report tests of other
// folders can include it as "tests/platform/report/pdf_text.h".
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace pdftext {

constexpr double kMmPerPt = 25.4 / 72.0;

struct Word {
    std::string text;
    double left = 0, top = 0, right = 0, bottom = 0; // millimetres
    int line = 0;                                    // lines of pdftotext's layout, numbered per page
};

struct Page {
    double width = 0, height = 0; // millimetres
    std::vector<Word> words;

    // Every word, joined by blanks (in pdftotext's reading order).
    std::string text() const
    {
        std::string s;
        for (const Word& w : words) {
            if (!s.empty()) s += ' ';
            s += w.text;
        }
        return s;
    }
    // The box of the first run of consecutive words that reads `phrase`
    // (words separated by single blanks); nullptr-like empty optional via found flag.
    bool find(const std::string& phrase, Word& box, size_t from = 0) const
    {
        std::vector<std::string> parts;
        std::istringstream in(phrase);
        for (std::string p; in >> p;) parts.push_back(p);
        if (parts.empty()) return false;
        for (size_t i = from; i + parts.size() <= words.size(); ++i) {
            bool ok = true;
            for (size_t k = 0; k < parts.size() && ok; ++k) ok = words[i + k].text == parts[k];
            if (!ok) continue;
            box = words[i];
            box.text = phrase;
            for (size_t k = 1; k < parts.size(); ++k) {
                const Word& w = words[i + k];
                box.left = std::min(box.left, w.left);
                box.top = std::min(box.top, w.top);
                box.right = std::max(box.right, w.right);
                box.bottom = std::max(box.bottom, w.bottom);
            }
            return true;
        }
        return false;
    }
    bool contains(const std::string& phrase) const
    {
        Word w;
        return find(phrase, w);
    }
    // Every occurrence of a single word.
    std::vector<Word> all(const std::string& word) const
    {
        std::vector<Word> out;
        for (const Word& w : words)
            if (w.text == word) out.push_back(w);
        return out;
    }
};

struct Document {
    std::vector<Page> pages;
};

inline std::string RunCommand(const std::string& cmd)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run " + cmd);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    if (rc != 0) throw std::runtime_error("command failed: " + cmd);
    return out;
}

inline std::string Unescape(std::string s)
{
    const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"},   {"&gt;", ">"},  {"&quot;", "\""},
                                                            {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities) {
        for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += std::string(to).size())
            s.replace(pos, std::string(from).size(), to);
    }
    return s;
}

inline Document Read(const std::string& pdfPath)
{
    const std::string xml = RunCommand("pdftotext -bbox-layout '" + pdfPath + "' - 2>/dev/null");
    Document doc;
    static const std::regex pageRe(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
    static const std::regex wordRe(
        R"re(<word xMin="([0-9.\-]+)" yMin="([0-9.\-]+)" xMax="([0-9.\-]+)" yMax="([0-9.\-]+)">([^<]*)</word>)re");
    int line = 0;
    std::istringstream in(xml);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (std::regex_search(l, m, pageRe)) {
            Page p;
            p.width = std::stod(m[1]) * kMmPerPt;
            p.height = std::stod(m[2]) * kMmPerPt;
            doc.pages.push_back(p);
            line = 0;
        } else if (l.find("<line ") != std::string::npos) {
            ++line;
        } else if (std::regex_search(l, m, wordRe) && !doc.pages.empty()) {
            Word w;
            w.left = std::stod(m[1]) * kMmPerPt;
            w.top = std::stod(m[2]) * kMmPerPt;
            w.right = std::stod(m[3]) * kMmPerPt;
            w.bottom = std::stod(m[4]) * kMmPerPt;
            w.text = Unescape(m[5]);
            w.line = line;
            doc.pages.back().words.push_back(w);
        }
    }
    return doc;
}

// Font names used by the document (pdffonts' first column, subset prefix removed).
inline std::vector<std::string> Fonts(const std::string& pdfPath)
{
    const std::string out = RunCommand("pdffonts '" + pdfPath + "' 2>/dev/null");
    std::vector<std::string> names;
    std::istringstream in(out);
    std::string l;
    std::getline(in, l);
    std::getline(in, l);
    while (std::getline(in, l)) {
        std::string name = l.substr(0, l.find(' '));
        if (auto plus = name.find('+'); plus != std::string::npos) name = name.substr(plus + 1);
        names.push_back(name);
    }
    return names;
}

struct ImageUse {
    int page = 0;
    int width = 0, height = 0; // pixels of the picture
    double xppi = 0, yppi = 0; // as placed on the page
};

inline std::vector<ImageUse> Images(const std::string& pdfPath)
{
    const std::string out = RunCommand("pdfimages -list '" + pdfPath + "' 2>/dev/null");
    std::vector<ImageUse> list;
    std::istringstream in(out);
    std::string l;
    std::getline(in, l);
    std::getline(in, l);
    while (std::getline(in, l)) {
        std::istringstream f(l);
        ImageUse u;
        std::string num, type, color, comp, bpc, enc, interp, object, id;
        f >> u.page >> num >> type >> u.width >> u.height >> color >> comp >> bpc >> enc >> interp >> object >> id >>
            u.xppi >> u.yppi;
        if (type == "image") list.push_back(u);
    }
    return list;
}

} // namespace pdftext
