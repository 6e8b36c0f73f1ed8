/*
 * Runs copies of the application on Windows and drives its window with posted messages, while a
 * substitute for the web view's loader logs the calls it gets. The fixture hands that library its
 * log, its answer and the call to fail through environment variables. A test thus sets the scene
 * with files, acts on the window, and polls the log until the expected line turns up.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "marl-base/platform/socket.hpp"
#include "marl-base/text.hpp"
#include "tests/app/running_app.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

constexpr const wchar_t* main_window = L"MarlWebWindow";
constexpr const wchar_t* message_box = L"#32770";

HWND window_of(const Process& process, const wchar_t* window_class) {
    HWND window = nullptr;
    const auto look = [&] {
        DWORD owner = 0;
        // Goes through the top-level windows of this class and title until one belongs to the
        // process, as another instance may show one too. A search that finds none ends on null, so
        // the next try begins again from the top.
        do {
            window = FindWindowExW(nullptr, window, window_class, L"Stagewright");
            GetWindowThreadProcessId(window, &owner);
        } while (window && owner != process.id());
        return window != nullptr;
    };
    EXPECT_TRUE(eventually(look));
    return window;
}

/// Copies of the programs in a folder of their own, beside the stand-in for the web view's loader.
struct Window : testing::Test {
    Window() {
        for (const char* name : {"stagewright", "brix"})
            must(copy_contents(program(name), home / format("{}.exe", name)));
        must(copy_contents(program("standin-webview").replace_extension(".dll"), home / "WebView2Loader.dll"));
    }

    Command command(std::vector<std::string> arguments = {}, std::string failing_call = "") const {
        Command start = stagewright_command(home.path(), std::move(arguments),
                                            {{"STANDIN_WEBVIEW_LOG", path_text(home / "calls")},
                                             {"STANDIN_WEBVIEW_ANSWER", path_text(home / "answer")},
                                             {"STANDIN_WEBVIEW_FAIL", std::move(failing_call)},
                                             {"BRIX_SERVICES", "http://" + silent_service.address()}});
        start.program = home / "stagewright.exe";
        return start;
    }

    // A log that does not exist yet counts as empty. Callers end the line with a newline where a
    // longer one could match too.
    bool called(std::string_view line) const {
        return eventually([&] { return read_text_file(home / "calls").value_or("").contains(line); });
    }

    TempFolder home;
    // Bound, but no test accepts its connections: a job that calls it stays unfinished, and its
    // port is held by something other than Stagewright.
    Listener silent_service = must(Listener::bind("127.0.0.1:0"));
};

TEST_F(Window, ShowsThePageAndAsksBeforeStoppingAJob) {
    RunningApp app(command());
    ASSERT_TRUE(called(format("navigate http://{}/\n", app.address)));
    EXPECT_TRUE(called(format("environment {}\n", path_text(home / "Stagewright/fenetre"))));
    const HWND window = window_of(app.process, main_window);
    // The window does not go down to 100 by 100, so the page is laid out at 1024 by 640.
    SetWindowPos(window, nullptr, 0, 0, 100, 100, SWP_NOZORDER);
    EXPECT_TRUE(called("bounds 1024x640\n"));

    app.post("speciales", json(R"({"nom":"a","a":[45,5],"b":[45.01,5]})"));
    // The answer has to be on disk before the close is posted, since the close is what raises the
    // question.
    home.write("answer", "false");
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(called("fen.fermer"));
    EXPECT_TRUE(app.get("travaux/1")["fin"].is_null());
    EXPECT_TRUE(IsWindow(window));

    home.write("answer", "true");
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(must(app.process.wait()), 0);
    EXPECT_TRUE(called("close"));
    // Windows refuses to delete the file of a running program, so the removal succeeds once the
    // job's process has ended.
    EXPECT_TRUE(eventually([&] { return remove_file(home / "brix.exe").has_value(); })) << "the job still runs";
}

TEST_F(Window, OfASecondStartShowsTheFirstOnesPage) {
    RunningApp first(command({"--sans-fenetre"}));
    Process second = must(Process::start(command({"--ecoute", first.address})));
    EXPECT_TRUE(called(format("navigate http://{}/\n", first.address)));
    // Closing this window ends the second process and leaves the first one answering.
    PostMessageW(window_of(second, main_window), WM_CLOSE, 0, 0);
    EXPECT_EQ(must(second.wait()), 0);
    EXPECT_EQ(first.get("etat")["version"], "0.1.0");
}

TEST_F(Window, TakesAFreePortWhenAStrangerHoldsItsAddress) {
    const RunningApp app(command({"--ecoute", silent_service.address()}));
    EXPECT_NE(app.address, silent_service.address());
}

TEST_F(Window, GivesWayToTheBrowserAndAMessageWithoutAWebView) {
    // The loader comes last because its turn deletes the library from the folder that the turns
    // share, and the other two need it to get as far as their failing call.
    for (const std::string_view lacking : {"environment", "controller", "loader"}) {
        if (lacking == "loader") must(remove_file(home / "WebView2Loader.dll"));
        RunningApp app(command({}, std::string(lacking)));
        const HWND box = window_of(app.process, message_box);
        EXPECT_EQ(app.get("etat")["version"], "0.1.0");
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(must(app.process.wait()), 0) << lacking;
    }
}

}  // namespace
}  // namespace marl::test
