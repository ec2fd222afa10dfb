// Every list of the carried screens shows whole rows only: as many rows as its box holds, the
// selected row always among them, and End shows the last row whole.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "controls.h"
#include "scene_support.h"

namespace {

// Fixture that copies every .fpk and .fnp file under the data tree's Data folder into the test's
// files, writes a generated field-name pack, loads the texts and gives the face a 640x480 RGB 565
// screen, which TearDown detaches before freeing it.
class ListRows : public vstest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // The fonts and packs of the build's data tree (not its movies).
        const std::filesystem::path tree = std::filesystem::path(VOK_DATA_TREE) / "Data";
        // The walk is recursive and keeps each file's path relative to Data, so a pack under US
        // lands at Data/US/ as the screens expect.
        for (const auto &e : std::filesystem::recursive_directory_iterator(tree)) {
            std::string ext = e.path().extension().string();
            if (e.is_regular_file() && (ext == ".fpk" || ext == ".fnp")) {
                std::ifstream in(e.path(), std::ios::binary);
                std::stringstream s;
                s << in.rdbuf();
                write("Data/" + std::filesystem::relative(e.path(), tree).string(), s.str());
            }
        }
        // Field names: 40 challenge lines under #C, then 25 lines under each of #E, #S, #H and #X;
        // g[0] + 32 turns the group letter to lower case, giving lines such as "e0 field".
        std::string fields = "#C\n";
        for (int i = 0; i < 40; i++)
            fields += "c" + std::to_string(i) + " challenge\n";
        for (const char *g : {"E", "S", "H", "X"}) {
            fields += std::string("#") + g + "\n";
            for (int i = 0; i < 25; i++)
                fields += std::string(1, char(g[0] + 32)) + std::to_string(i) + " field\n";
        }
        write_pack("Data/US/mnutext.fpk", {{"mnutext.txt", "~a\n"}, {"fwfields.txt", fields}});
        ASSERT_EQ(VokLoadTextFiles(), 1);
        screen = PxAllocPix(BR_PMT_RGB_565, 640, 480, nullptr, 0);
        face->screenPix = screen;
    }
    void TearDown() override
    {
        face->screenPix = nullptr;
        PxFreePix(screen);
        SceneTest::TearDown();
    }
    br_pixelmap *screen = nullptr;
};

TEST_F(ListRows, EveryListShowsTheRowsItsBoxHolds)
{
    struct Screen {
        const char *what;
        VokScene *scene;
    };
    const Screen screens[] = {{"browser", VokInterfaceScreen(32)},      {"name entry", VokInterfaceScreen(33)},
                              {"Terrow's game screen", VokGameScreen(2)}, {"message OK", VokInterfaceScreen(46)},
                              {"message OK/Cancel", VokInterfaceScreen(47)}, {"message Yes/No", VokInterfaceScreen(48)},
                              {"message Yes/No/Cancel", VokInterfaceScreen(49)}};
    int lists = 0;
    for (const Screen &sc : screens) {
        ASSERT_NE(sc.scene, nullptr) << sc.what;
        // InitScene makes the scene the current one, so the loop below reads VokGetCurScene(), and
        // KillCurScene ends it before the next screen starts.
        ASSERT_EQ(InitScene(sc.scene, 0), 1) << sc.what << ": " << GetLastMsgError();
        VokScene *running = VokGetCurScene();
        for (int i = 0; i < running->sessionCount; i++) {
            VokSession &s = running->sessions[i];
            for (int j = 0; j < s.ikonCount; j++) {
                VokIkon *k = &s.ikons[j];
                vok::VokList *l = k->type == VOK_IKON_LIST ? vok::list_of(k) : nullptr;
                if (!l)
                    continue;
                lists++;
                // The row count comes from integer division, so a part row is never counted: a 100
                // px box of 18 px rows holds 5 rows.
                int h = vok::list_row_height(k), box = k->placeRect.height;
                SCOPED_TRACE(std::string(sc.what) + ", session " + std::to_string(s.id) + ", row " +
                             std::to_string(h) + " px in " + std::to_string(box) + " px");
                EXPECT_EQ(l->visible, box / h);
                // Many rows: End selects the last, which is shown whole inside the box.
                std::vector<std::string> names;
                // 60 rows outnumber what any of these boxes holds, so End has to scroll the list.
                for (int r = 0; r < 60; r++)
                    names.push_back("row " + std::to_string(r));
                std::vector<const char *> rows;
                for (auto &n : names)
                    rows.push_back(n.c_str());
                vok::list_set_rows(l, rows.data(), int(rows.size()));
                ASSERT_EQ(vok::list_key(WM_KEYDOWN, l, VK_END), 1);
                EXPECT_EQ(l->selected, 59);
                // The selected row's bottom edge, counted from the first shown row, must stay
                // inside the box.
                EXPECT_LE((l->selected - l->first + 1) * h, box);
                // The view ends exactly on the last row: with 5 visible rows, first must be 55.
                EXPECT_EQ(l->first + l->visible, 60);
            }
        }
        KillCurScene(0);
    }
    // The seven screens hold eleven lists in all.
    EXPECT_EQ(lists, 11) << "browser 1, name 1, Terrow 5, messages 4";
}

}  // namespace
