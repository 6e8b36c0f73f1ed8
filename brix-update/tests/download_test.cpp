#include <gtest/gtest.h>

#include "brix-update/check.hpp"
#include "brix-update/journal.hpp"
#include "brix-update/manifest.hpp"
#include "brix-update/tests/installation.hpp"
#include "marl-base/text.hpp"

namespace brix::update {
namespace {

using standin::ServedReply;
using standin::ServedRequest;

// The service is declared before the installation, which takes its address and key from it. The
// offer is made in the constructor's body, once both exist.
struct Download : testing::Test {
    Download() { service.offer("2.0.0", new_release); }

    /// Spoils the answers to the requests for `target`, and notes their ranges.
    void spoil(std::string target, std::function<void(ServedReply&)> change) {
        // The target and the change are captured by value, because the handler runs long after
        // this call returns. A later call takes the place of an earlier one.
        service.tamper([=, this](const ServedRequest& request, ServedReply& reply) {
            if (!request.target.ends_with(target)) return;
            ranges += format("[{}]", find_header(request.headers, "Range").value_or(""));
            change(reply);
        });
    }

    // Checks more than the code: a refused download must also leave nothing that passes for a
    // staged update.
    void expect_refusal(std::string_view code) const {
        const auto downloaded = app.download();
        EXPECT_EQ(downloaded ? "(no error)" : downloaded.error().code, code) << error_of(downloaded);
        EXPECT_FALSE(check_staged_update(app.context));
        EXPECT_EQ(app.files(), old_release);
    }

    std::string ranges;
    standin::UpdateService service;
    Installation app{service};
};

// Four files change but two share the content "twice", so three contents are fetched: 15 bytes for
// the program, 0 for the empty file and 5 for the shared one, 20 in all.
TEST_F(Download, StagesEachChangedContentOnce) {
    const UpdateOffer offer = must(check_for_update(app.context)).value();
    EXPECT_EQ(offer.changed.size(), 4U);
    EXPECT_EQ(offer.download_bytes, 20U);

    // A leftover in the staging folder, which the count of three below shows to be cleared away.
    app.root.write("maj/nouveau/stray/file", "");
    DownloadProgress last;
    must(download_update(app.context, false, [&](DownloadProgress progress) { last = progress; }));
    EXPECT_EQ(std::tuple(last.fichier, last.nombre, last.octets, last.total), std::tuple(3U, 3U, 20U, 20U));
    EXPECT_EQ(must(list_folder(app.folder.staging_folder())).size(), 3U);
    EXPECT_TRUE(check_staged_update(app.context));
    // What is already staged no longer counts as something to download.
    EXPECT_EQ(must(check_for_update(app.context))->download_bytes, 0U);
    EXPECT_EQ(app.files(), old_release);
}

TEST_F(Download, RefusesWhatTheServiceMayNotSay) {
    const auto replacing = [](std::string from, std::string to) {
        return [=](ServedReply& reply) { reply.body = replace_all(reply.body, from, to); };
    };
    // The body one byte above 2 MiB is refused for its size. In app.exe, "bad" is as long as
    // "new", so only the digest can tell, while "longer" already breaks the listed size. A 206 is
    // refused because no range was asked for.
    const std::tuple<std::string, std::function<void(ServedReply&)>, std::string> cases[] = {
        {"/maj", replacing("2.0.0", "3.0.0"), "signature"},
        {"/maj", replacing("127.0.0.1", "localhost"), "source"},
        {"/maj", [](ServedReply& reply) { reply.body.resize((2 << 20) + 1, ' '); }, "taille"},
        {"/maj",
         [](ServedReply& reply) {
             // The redirect is reported as an error and not followed.
             reply = {302, "", {{"Location", "/maj"}}};
         },
         "http"},
        {"/maj", [](ServedReply& reply) { reply.body = "<html>"; }, "service"},
        {"/maj", [](ServedReply& reply) { reply.body = R"({"ok":true})"; }, "a-jour"},
        {"app.exe", replacing("new", "bad"), "empreinte"},
        {"app.exe", replacing("new", "longer"), "taille"},
        {"app.exe", [](ServedReply& reply) { reply.status = 206; }, "http"},
    };
    for (const auto& [target, change, code] : cases) {
        spoil(target, change);
        expect_refusal(code);
    }
}

/// What the update reads that does not parse is refused in our words, after what it is, never in the parser's: the
/// service's answer, the signed manifest and the switch's journal.
TEST_F(Download, TellsOfJsonThatDoesNotParseInOurWords) {
    const standin::Signer signer;
    const std::string manifest = "{\"format\":\n\"stagewright-maj/1\",,}";
    // Each reader gets its text past the earlier checks, so that the parser is what fails; the
    // manifest, for one, carries a valid signature from a trusted key.
    const std::function<UpdateResult<>()> readers[] = {
        [&]() -> UpdateResult<> {
            spoil("/maj", [](ServedReply& reply) { reply.body = R"({"ok":tru)"; });
            MARL_TRY(check_for_update(app.context));
            return {};
        },
        [&]() -> UpdateResult<> {
            MARL_TRY(verify_manifest({manifest, signer.sign(manifest)}, std::vector{signer.public_key()}, "p", {}));
            return {};
        },
        [&]() -> UpdateResult<> {
            must(write_file(app.folder.journal_file(), "{\"de\":\"1.0.0\",\n\n\"vers\""));
            MARL_TRY(read_switch_journal(app.folder));
            return {};
        },
    };
    const std::string said[] = {
        "service réponse illisible : JSON invalide ligne 1, colonne 9",
        "manifeste manifeste illisible : JSON invalide ligne 2, colonne 21",
        "journal journal illisible : JSON invalide ligne 3, colonne 6",
    };
    for (size_t each = 0; each < std::size(readers); ++each) {
        const auto read = readers[each]();
        EXPECT_EQ(read ? "(no error)" : format("{} {}", read.error().code, read.error().message), said[each]);
    }
}

TEST_F(Download, RefusesASignedReleaseThatIsNotForThisProgram) {
    // The program stands in a subfolder here, so the release holds no app.exe where this
    // installation has its own.
    service.offer("2.0.0", {{"bin/app.exe", "x"}});
    expect_refusal("manifeste");
    service.offer("2.0.0", {{"app.exe", "x"}, {"../outside", "x"}});
    expect_refusal("chemin");

    service.offer("2.0.0", new_release);
    // The space and the line ending must be trimmed for the channel to be read as "essai", which
    // the release is not for.
    app.root.write("maj/canal.txt", " essai\r\n");
    app.context.channel = read_update_channel({}, app.root.path(), "app.exe").channel;
    expect_refusal("canal");
    // The channel still does not match, so this also shows that the signature is judged first.
    app.context.update_keys = {standin::Signer().public_key()};
    expect_refusal("signature");
}

TEST_F(Download, GoesBackOnlyWhenAsked) {
    service.offer("0.9.0", new_release);
    expect_refusal("ancienne");
    must(app.download(true));
    EXPECT_TRUE(must(check_staged_update(app.context)).ancienne);

    const std::string ready = must(read_text_file(app.folder.ready_file()));
    // A string where a boolean belongs makes the whole ready file count as absent, rather than as
    // a plain "false".
    must(write_file(app.folder.ready_file(), replace_all(ready, R"("ancienne":true)", R"("ancienne":"yes")")));
    EXPECT_FALSE(check_staged_update(app.context));
}

TEST_F(Download, ResumesWhereItWasCut) {
    // Each answer stops after 6 bytes, so the 15 bytes of the program take three requests: from 0,
    // from 6 and from 12, the last of which has only 3 left to send.
    spoil("app.exe", [](ServedReply& reply) { reply.cut_after = 6; });
    expect_refusal("coupe");
    expect_refusal("coupe");
    must(app.download());
    EXPECT_EQ(ranges, "[][bytes=6-][bytes=12-]");
}

TEST_F(Download, WritesNoPartialFileThroughALink) {
    const UpdateOffer offer = must(check_for_update(app.context)).value();
    for (const Trap trap : traps) {
        // Clears the staged copies of the round before; otherwise nothing would be downloaded and
        // no partial file opened.
        abandon_update(app.folder);
        // Shorter than every file, so that it could pass for the start of one.
        const Path victim = app.root.write("ailleurs/victime.bin", "v");
        for (const ManifestFile& file : offer.changed) {
            const Path partial = with_suffix(app.folder.staged_copy(file.content), ".part");
            // Two files with one content share a partial file, so its trap may already be set.
            if (!stands_at(partial)) set_trap(trap, partial, victim);
        }
        must(app.download());
        EXPECT_EQ(must(read_text_file(victim)), "v") << trap_name(trap);
        EXPECT_TRUE(check_staged_update(app.context)) << trap_name(trap);
    }
}

TEST_F(Download, StartsAfreshWhenAResumeGoesWrong) {
    // In turn: the range is refused, it starts at 5 and not at 6, its bytes are wrong so that the
    // digest fails at the end, and the range is ignored with the whole file sent.
    const std::function<void(ServedReply&)> bad_resumes[] = {
        [](ServedReply& reply) { reply = {416}; },
        [](ServedReply& reply) {
            reply.headers = {{"Content-Range", "bytes 5-14/15"}};
        },
        [](ServedReply& reply) { reply.body[0] = '?'; },
        [](ServedReply& reply) {
            reply = {200, new_release.at("app.exe")};
        },
    };
    for (const auto& bad_resume : bad_resumes) {
        abandon_update(app.folder);
        spoil("app.exe", [](ServedReply& reply) { reply.cut_after = 6; });
        expect_refusal("coupe");
        // Only partial answers are spoiled, so a fresh request without a range gets a good one.
        spoil("app.exe", [&](ServedReply& reply) { reply.status == 206 ? bad_resume(reply) : void(); });
        must(app.download());
    }
    // The first three cases need a third request, from the start. In the last, the 200 already
    // holds the whole file and is used as it is.
    EXPECT_EQ(ranges,
              "[][bytes=6-][]"
              "[][bytes=6-][]"
              "[][bytes=6-][]"
              "[][bytes=6-]");
}

}  // namespace
}  // namespace brix::update
