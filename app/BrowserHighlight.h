#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <unordered_set>
#include <vector>

// Follows the file browser's highlight for Convert. It promises:
// - the highlight stays on files, not rows: once the listing is complete,
//   exactly the rows showing the files the user highlighted are highlighted
//   again (while rows still arrive, it follows them with a short lag), in
//   every folder, the one the browser opened in included, and another
//   folder forgets them;
// - only the user changes the highlight: a notice that repeats what was
//   last set here or by the user (the "file:" box reports its loss of focus
//   so, late, while a folder lists) is not a change;
// - a select-all (Ctrl+A) made while rows still arrive takes every row of
//   the folder, those that arrive after it included, until the user changes
//   the highlight; it does not scroll the list;
// - while rows arrive, the list does not scroll by itself: a view at the top
//   stays at the top, any other keeps the entry at its top where it is, or
//   the row a key moved the highlight to where the key brought it; after a
//   rescan the view goes back there, whatever is highlighted;
// - each file is taken once, even while rows still arrive and move;
// - the highlight is settled, what Convert may act on, only when the listing
//   is complete.
class BrowserHighlight : private juce::ChangeListener,
                         private juce::AsyncUpdater,
                         private juce::KeyListener,
                         private juce::ComponentListener,
                         private juce::Timer
{
public:
    // `showSettled` is told whether the highlight is settled: false at once
    // when the browser starts reading a folder, true once it has read it all.
    BrowserHighlight (juce::FileBrowserComponent& browserToFollow, std::function<void (bool)> showSettled);
    ~BrowserHighlight() override;

    // False while the browser still reads its folder: rows are still
    // arriving and moving, and the list shows no settled highlight yet.
    bool isSettled() const;

    // To be called after the browser is made to read its folder again. Not
    // settled: said at once. Settled: said only after the window input that
    // came until now is handled, so that a click made on a greyed Convert is
    // taken as such even when it is handled late.
    void checkSettled();

    // A highlight the user made (click, keys) or the framework dropped.
    void selectionChanged();

    // Forgets every highlighted file: nothing is highlighted any more.
    void clear();

    // The files the list shows highlighted, in list order, each once,
    // folder rows left out.
    juce::Array<juce::File> files();

private:
    struct Entry
    {
        juce::File file;
        bool isFolder;
    };

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override;
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void timerCallback() override;
    void follow();
    void keepView();
    void takeInRows();
    void keepInViewWhereItIs (int row);
    int rowOf (const juce::String& name) const;
    void emptyFileBoxUnlessAFileIsShown();

    juce::FileBrowserComponent& browser;
    juce::ListBox& rows;
    juce::DirectoryContentsList& listing;
    std::function<void (bool)> settledChanged;

    juce::File chosenFolder;
    std::unordered_set<juce::String> chosen;   // full paths of what the user highlighted
    std::vector<Entry> shown;                  // those of them listed now, in list order, each once
    bool everyRow = false;                     // a select-all made while rows arrive
    bool following = false;
    juce::SparseSet<int> lastSet;              // the rows highlighted when last set, here or by the user
    double nextPassDue = 0;                    // while a folder is read: no pass before this time (ms)

    // The view as the user left it: at the top, or with `viewName`'s row
    // `viewOffset` pixels above its top edge (below it, when negative).
    juce::Component& rowsInView;
    juce::File viewFolder;
    juce::String viewName;
    int viewOffset = 0;
    bool placingView = false;

    // What is done here to the list box: neither the notices it sends nor
    // the moves of its view are the user's, and the rows it highlights
    // afterwards are those last set.
    class OwnChange
    {
    public:
        explicit OwnChange (BrowserHighlight& h) : highlight (h), follows (h.following, true), places (h.placingView, true) {}
        ~OwnChange() { highlight.lastSet = highlight.rows.getSelectedRows(); }

    private:
        BrowserHighlight& highlight;
        const juce::ScopedValueSetter<bool> follows, places;
    };
};
