// A JSON document read back and held against the console and the report of
// the same invocation: every run's loop lines, MWIPS line, header date and
// notes, summary line and self-check lines, and the system lines.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

// Holds a JSON document against the text that the same invocation printed and saved. The report is
// cut into lines and its header lines are paired by position with the document's runs. For each
// run, one cursor walks down the report lines while another moves forward through the console
// text, and the expected text is rebuilt from the JSON values with printf formats, so order and
// spacing count as well as the figures. Both cursors depend on the checks staying in the order of
// the output.
inline std::vector<std::string> crlf_lines(const std::string& report)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Text after the last CR LF is dropped, and blank lines are kept as empty strings:
    // "a\r\n\r\nb" gives "a" and "".
    for (size_t at; (at = report.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(report.substr(start, at - start));
    return lines;
}

// Fewer decimals as the figure grows, in a width of at least 7. The limits are strict: 100 is
// written "  100.0" and 1 is written "  1.000".
inline std::string summary_figure_text(double figure)
{
    char text[32];
    std::snprintf(text, sizeof text,
                  figure > 100  ? "%7.0f"
                  : figure > 10 ? "%7.1f"
                  : figure > 1  ? "%7.2f"
                                : "%7.3f",
                  figure);
    return text;
}

// `report` holds exactly the invocation's reports; `notes` are the lines each
// carries after its header line.
inline void expect_document_matches(const nlohmann::json& doc, const std::string& console,
                                    const std::string& report,
                                    const std::vector<std::string>& notes)
{
    const std::vector<std::string> lines = crlf_lines(report);
    std::vector<size_t> headers;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(" Whetstone Double Precision Benchmark", 0) == 0) headers.push_back(i);
    // A mismatch returns from here, before the headers are used to index the runs.
    ASSERT_EQ(headers.size(), doc["runs"].size());
    // Kept across runs, so a later run cannot be matched by an earlier run's lines.
    size_t console_at = 0;
    for (size_t r = 0; r < headers.size(); ++r) {
        SCOPED_TRACE("run " + std::to_string(r + 1));
        const nlohmann::json& run = doc["runs"][r];
        EXPECT_EQ(run["index"], r + 1);
        // Each ++i below steps to the next report line before reading it.
        size_t i = headers[r];
        // The same moment: ctime layout in the report, ISO 8601 with the
        // time zone in the document.
        const std::string stamp = lines[i].substr(lines[i].size() - 24);
        const std::string iso = run["run_date"].get<std::string>();
        EXPECT_TRUE(
            std::regex_match(iso, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
            << iso;
        EXPECT_EQ(stamp.substr(11, 8), iso.substr(11, 8)) << stamp;  // time of day
        EXPECT_EQ(stamp.substr(20, 4), iso.substr(0, 4)) << stamp;   // year
        // ctime pads the day with a space and ISO 8601 with a zero; as numbers, " 7" and "07" are
        // equal.
        EXPECT_EQ(std::atoi(stamp.substr(8, 2).c_str()), std::atoi(iso.substr(8, 2).c_str()));
        for (const std::string& note : notes) EXPECT_EQ(lines[++i], note);
        // The run's verdict, as the document holds it.
        if (run.contains("verdict")) {
            // Reasons follow a colon and are parted by semicolons; without reasons the line ends
            // after the result.
            std::string verdict = " Verdict: " + run["verdict"]["result"].get<std::string>();
            for (size_t k = 0; k < run["verdict"]["reasons"].size(); ++k)
                verdict += (k ? "; " : ": ") + run["verdict"]["reasons"][k].get<std::string>();
            EXPECT_EQ(lines[++i], verdict);
        }
        EXPECT_EQ(lines[++i], "");
        // From the blank line, three steps pass both headings and land on the figures.
        i += 3;  // the two summary headings
        std::string figures;
        // The order here is the column order of the figures line.
        for (const char* name :
             {"mflops_gmean", "vax_mips", "mwips", "mflops_1", "mflops_2", "mflops_3", "cos_mops",
              "exp_mops", "fixpt_mops", "if_mops", "equal_mops"})
            figures += summary_figure_text(run["summary"][name]);
        EXPECT_EQ(run["summary"].size(), 11u);
        EXPECT_EQ(lines[i], figures);
        EXPECT_EQ(run["summary"]["mwips"], run["mwips"]);
        EXPECT_EQ(lines[++i], "");
        const nlohmann::json& check = run["self_check"];
        for (const auto& line : check["lines"]) EXPECT_EQ(lines[++i], line);
        EXPECT_EQ(check["pass"], check["non_standard"].empty());
        EXPECT_EQ(lines[++i], "");
        // The system lines are looked for only after the last run's self-check.
        if (r + 1 == headers.size()) {
            EXPECT_EQ(lines[i + 1], doc["context"]["os_line"]);
            EXPECT_EQ(lines[i + 2], doc["context"]["cpu_line"]);
            EXPECT_EQ(lines[i + 3], doc["context"]["memory_line"]);
        }

        // The console, in order: eight loop lines, then the MWIPS line.
        ASSERT_EQ(run["loops"].size(), 8u);
        double total = 0;
        for (int n = 1; n <= 8; ++n) {
            const nlohmann::json& loop = run["loops"][n - 1];
            EXPECT_EQ(loop["number"], n);
            const bool mflops = loop["unit"] == "MFLOPS";
            EXPECT_EQ(mflops, n == 1 || n == 2 || n == 6);
            char line[160];
            // The MFLOPS rate stands ten columns left of the other rates, but the seconds end in
            // the same column: 5+9+10+9 and 15+9+9 are both 33.
            std::snprintf(line, sizeof line,
                          mflops ? "\n%-17s %24s     %9.3f          %9.3f\n"
                                 : "\n%-17s %24s               %9.3f%9.3f\n",
                          loop["name"].get<std::string>().c_str(),
                          loop["result_text"].get<std::string>().c_str(),
                          loop["rate"].get<double>(), loop["seconds"].get<double>());
            const size_t at = console.find(line, console_at);
            EXPECT_NE(at, std::string::npos) << line;
            // One character on, not past the match: the newline ending this line may also be the
            // one that begins the next pattern. Adding 1 to npos would wrap to 0 and restart the
            // search.
            if (at != std::string::npos) console_at = at + 1;
            const double seconds = loop["seconds"], ops = loop["ops"];
            // A loop timed at zero has no quotient to compare. Otherwise 5,000,000 operations in
            // 0.5 seconds must give a rate of 10.
            if (seconds > 0) {
                EXPECT_DOUBLE_EQ(loop["rate"].get<double>(), ops / (seconds * 1e6));
            }
            total += seconds;
        }
        EXPECT_NEAR(run["total_seconds"].get<double>(), total, 1e-9);
        char mwips_line[128];
        std::snprintf(mwips_line, sizeof mwips_line, "\nMWIPS            %39.3f%19.3f\n\n",
                      run["mwips"].get<double>(), run["total_seconds"].get<double>());
        const size_t at = console.find(mwips_line, console_at);
        EXPECT_NE(at, std::string::npos) << mwips_line;
        if (at != std::string::npos) console_at = at + 1;
    }
}
