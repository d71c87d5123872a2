// The core draw without a toolkit: WindowController::drawPassage on a window that only keeps
// what the logic reads back, against 2000 calls of the bare generator (what one
// draw must call at the least) through the same RandomSource interface. Both
// run in turns within one process, so drift and noise hit both alike; the
// medians and their ratio are printed, after one line per repetition
// ("rep", its number, the draw's and the bare calls' time in us).
//   sapienta_corebench [repetitions] [draws per repetition]

#include "app/windowcontroller.h"
#include "core/random.h"
#include "savefile/savedpassagesfile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the label text (recordShownText reads it back) and the sizes; drops the rest.
class NullWindow final : public sapienta::WindowView {
public:
    void setTitle(std::u16string_view) override {}
    void setWindowWidth(float twips) override { m_width = twips; }
    float windowWidth() const override { return m_width; }
    void setWindowHeight(float twips) override { m_height = twips; }
    float clientWidth() const override { return m_width; }
    float clientHeight() const override { return m_height; }
    void setLabelWidth(std::int16_t) override {}
    void setLabelHeight(std::int16_t) override {}
    void setLabelFontSize(float) override {}
    void setLabelText(std::u16string_view text) override { m_text = text; }
    std::u16string labelText() const override { return m_text; }
    void setLabelTextColor(sapienta::Rgb) override {}
    void setLabelBackColor(sapienta::Rgb) override {}
    void refreshLabel() override {}
    void beep() override {}
    void messageBox(std::u16string_view, std::u16string_view, sapienta::MessageIcon,
                    const sapienta::SpokenBox &) override {}
    void copyToClipboard(std::u16string_view) override {}
    void announce(std::u16string_view) override {}
    void quit() override {}

private:
    float m_width = 0;
    float m_height = 0;
    std::u16string m_text;
};

class NullWriter final : public sapienta::PassageWriter {
public:
    sapienta::SaveResult append(std::string_view) override { return {true, {}, {}, {}}; }
};

// Hides the dynamic type from the optimiser, so each call goes through the
// virtual interface as it does inside the draw.
template <typename T> T *opaque(T *p)
{
    asm volatile("" : "+r"(p));
    return p;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

double nsSince(Clock::time_point start, long count)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / static_cast<double>(count);
}

} // namespace

int main(int argc, char *argv[])
{
    const int reps = argc > 1 ? std::atoi(argv[1]) : 21;
    const long draws = argc > 2 ? std::atol(argv[2]) : 2000;
    if (reps <= 0 || draws <= 0) {
        std::fprintf(stderr, "usage: %s [repetitions] [draws per repetition]\n", argv[0]);
        return 2;
    }

    NullWindow window;
    sapienta::Pcg32Random formRandom;
    NullWriter writer;
    sapienta::WindowController form(window, formRandom, writer);
    form.start();

    sapienta::Pcg32Random bareRandom;
    sapienta::RandomSource *source = opaque<sapienta::RandomSource>(&bareRandom);

    std::vector<double> drawNs;
    std::vector<double> generatorNs;
    volatile float sink = 0.0f;
    long indexSum = 0;

    // One untimed round of each warms caches and the branch predictors.
    for (int rep = -1; rep < reps; ++rep) {
        auto start = Clock::now();
        for (long i = 0; i < draws; ++i) {
            form.drawPassage();
            indexSum += form.state().passageIndex;
        }
        const double perDraw = nsSince(start, draws);

        start = Clock::now();
        float acc = 0.0f;
        for (long i = 0; i < draws; ++i)
            for (int call = 0; call < 2000; ++call)
                acc += source->randomNext(1.0f);
        const double perBare = nsSince(start, draws);
        sink = acc;

        if (rep >= 0) {
            drawNs.push_back(perDraw);
            generatorNs.push_back(perBare);
            std::printf("rep\t%d\t%.4f\t%.4f\n", rep, perDraw / 1000.0, perBare / 1000.0);
        }
    }
    static_cast<void>(sink);

    const double d = median(drawNs);
    const double g = median(generatorNs);
    std::printf("core\tdraw_us\t%.3f\tgenerator2000_us\t%.3f\tratio\t%.3f\treps\t%d\tdraws\t%ld\tindexmean\t%.1f\n",
                d / 1000.0, g / 1000.0, d / g, reps, draws,
                static_cast<double>(indexSum) / static_cast<double>(draws * (reps + 1)));
    return 0;
}
