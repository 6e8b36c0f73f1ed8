#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <map>

#include "brix-app/tests/rendu/routed_app.hpp"
#include "marl-geo/plan/run.hpp"
#include "marl-geo/route/folder.hpp"

// One answer rests on one read of each document that it tells of: two reads of one document, switched between them,
// would give an answer that holds halves of two documents.

namespace brix::app {
namespace {

/// The times that each file in the watched folders is opened, by its name within the stage's folder.
class Opens {
public:
    explicit Opens(const std::map<std::string, Path>& folders) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const auto& [prefix, folder] : folders) {
            // The closes are watched too: the kernel folds an event into the one queued before it when they are
            // the same, which two opens in a row would be.
            const int watch = inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE);
            if (watch < 0) throw std::runtime_error("inotify_add_watch " + path_text(folder));
            prefixes_[watch] = prefix;
        }
    }
    ~Opens() { ::close(fd_); }
    Opens(const Opens&) = delete;
    Opens& operator=(const Opens&) = delete;

    /// The files opened since the last call, with their counts.
    std::map<std::string, int> take() {
        std::map<std::string, int> opened;
        alignas(inotify_event) char buffer[65536];
        for (ssize_t size; (size = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_OPEN) && !(event->mask & IN_ISDIR) && event->len > 0) {
                    ++opened[prefixes_[event->wd] + event->name];
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opened;
    }

private:
    int fd_;
    std::map<int, std::string> prefixes_;
};

Json plan_of(std::string_view example) { return json(must(read_text_file(source_file(example)))); }

TEST(OneRead, EachAnswerReadsEachDocumentOnce) {
    const RoutedApp test;
    const Answer made =
        test.post("speciales", Json::object({{"nom", "Col"}, {"plan", plan_of("examples/plan-2km.json")}}));
    ASSERT_EQ(made.status, 201) << made.body.text();
    test.finished_job(made.body["travail"]);
    const StageFolder stage = test.stage();
    test.lay(standin::mountain_route());
    test.folder.write("speciales/col/route/plan-empreinte.txt",
                      geo::plan_fingerprint(must(read_text_file(stage.plan_file()))));

    Opens opens({{"", stage.path}, {"route/", stage.route_dir()}});
    const std::string_view requests[] = {
        "speciales/col",
        "speciales",
        "speciales/col/apercu",
        "speciales/col/arbres",
        "speciales/col/objets",
        "speciales/col/rendu",
        "speciales/col/rendu/arbres",
        "speciales/col/rendu/tuile/0/0/0",
        "speciales/col/rendu/vegetation",
        "speciales/col/rendu/herbe/0/0",
        "speciales/col/retouches",
    };
    const std::string route_text = must(read_text_file(stage.route_file()));
    for (const std::string_view request : requests) {
        for (int time = 0; time < 3; ++time) {  // the second once the caches are made, the third of a route rewritten
            if (time == 2) {
                must(remove_file(stage.route_file()));
                test.folder.write("speciales/col/route/route.json", route_text);
            }
            opens.take();
            const Response answer = test.call("GET", request);
            EXPECT_EQ(answer.status, 200) << request << ": " << answer.body.substr(0, 200);
            for (const auto& [file, count] : opens.take()) {
                EXPECT_LE(count, 1) << request << " (" << time << "): " << file;
            }
        }
    }

    // And the requests that decide of the stage's edits: a save, over the edits that it saved before, and a build.
    for (const std::string_view request :
         {"speciales/col/retouches", "speciales/col/retouches", "speciales/col/construire"}) {
        opens.take();
        const uint64_t version = is_file(stage.edits_file()) ? 1 : 0;
        const Answer answer = request.ends_with("retouches")
                                  ? test.post(request, Json::object({{"format", "brix-retouches/1"},
                                                                     {"version", version},
                                                                     {"retouches", Json::array()}}))
                                  : test.post(request);
        EXPECT_EQ(answer.status / 100, 2) << request << ": " << answer.body.text();
        for (const auto& [file, count] : opens.take()) EXPECT_LE(count, 1) << request << ": " << file;
        if (answer.body.contains("travail")) test.finished_job(answer.body["travail"]);
    }

    // A route.json that the summary cannot be made of, which the summary shows with the refusal that it gets.
    for (const std::string_view damaged : {"{", R"({"name": 5})", R"({"name": "Col"})"}) {
        test.folder.write("speciales/col/route/route.json", damaged);
        opens.take();
        const Answer answer = test.get("speciales/col");
        EXPECT_TRUE(answer.body["route"].contains("erreur")) << damaged << ": " << answer.body.text();
        EXPECT_LE(opens.take()["route/route.json"], 1) << damaged;
    }
    // And the answers made of the route, which refuse it.
    test.folder.write("speciales/col/route/route.json", "{");
    must(remove_file(stage.path / "apercu.json"));
    must(remove_file(stage.route_dir() / "arbres.json"));
    for (const std::string_view request :
         {"speciales/col/apercu", "speciales/col/arbres", "speciales/col/rendu", "speciales/col/rendu/arbres",
          "speciales/col/rendu/vegetation", "speciales/col/rendu/herbe/0/0"}) {
        opens.take();
        EXPECT_EQ(test.get(request).outcome(), "409 document-illisible") << request;
        EXPECT_LE(opens.take()["route/route.json"], 1) << request;
    }
}

}  // namespace
}  // namespace brix::app
