// This unit takes in the X11 headers that the framework's window headers
// carry on request (for handleWindowInput below); their macros (None,
// Status, Success, ...) reach no other unit of the program.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "BrowserHighlight.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include <limits>
#include <utility>

namespace
{
    // Hands the window input that has reached the program to the framework's
    // handler now, before what the caller does next. The framework's loop
    // takes input (on the X connection, or read into the X library's queue by
    // a call that waits for the server's answer, as the list box makes when
    // rows arrive) only when it goes back to waiting, after every message
    // already posted: a click made on a greyed Convert would be taken after
    // Convert is said to be available, and while a folder is read, change
    // after change would run before any click.
    void handleWindowInput()
    {
       #if JUCE_LINUX || JUCE_BSD
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

        if (auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
       #endif
    }
}

// Why the highlight is followed here at all. The framework's list box keeps
// its highlighted row numbers when the listing changes under them (a rescan,
// another folder, a new filter), so the highlight would move onto other
// entries; and the browser's own list of chosen files (getSelectedFile) is
// replaced only when a new highlight holds a file that fits the filter, so it
// can name files no longer highlighted or not even shown. Here the files the
// user highlighted are remembered by path; after every change of the listing
// exactly the rows showing them are highlighted again, and a new folder
// forgets them.
//
// While the browser still reads a folder, its thread adds files in their
// places between any two rows read here: a file can be met twice or missed,
// and the list box shows rows that have moved since. So the record takes each
// file once, and the highlight is settled, what Convert may act on, only once
// the listing is complete.
//
// A row's file is its folder's entry of that name (getEntryOf), never the
// name read as a path: `~Lead.repatch` is a file of the folder.

BrowserHighlight::BrowserHighlight (juce::FileBrowserComponent& browserToFollow, std::function<void (bool)> showSettled)
    : browser (browserToFollow),
      rows (dynamic_cast<juce::ListBox&> (*browserToFollow.getDisplayComponent())),
      listing (browserToFollow.getDisplayComponent()->directoryContentsList),
      settledChanged (std::move (showSettled)),
      rowsInView (*rows.getViewport()->getViewedComponent())
{
    // The listing calls its listeners last-registered first, so this
    // runs before the list box takes in the change; follow() brings the
    // list box up to date itself, and the list box then finds nothing
    // left to drop. On a new folder it drops every highlight afterwards,
    // which is what the new folder needs anyway.
    listing.addChangeListener (this);

    // Ahead of the list box's own handling of Ctrl+A, which selects only the
    // rows listed so far and scrolls to the last of them.
    rows.addKeyListener (this);

    // The list's rows move together in the view: a move not made here is
    // the user's (or the browser's, going to the top of another folder).
    rowsInView.addComponentListener (this);

    // A start folder that is not there (a new account has no documents
    // folder) is opened as its parent, and the list box is left waiting to
    // highlight the missing folder by name: at every change of that listing
    // (each rescan, each refresh) it looks for it again and, not finding
    // it, drops every highlight after follow() has set it. Nothing but the
    // user's highlight is to be kept, so that wait ends here, before any
    // row is highlighted; nothing in the program starts another.
    browser.getDisplayComponent()->setSelectedFile ({});
}

BrowserHighlight::~BrowserHighlight()
{
    rowsInView.removeComponentListener (this);
    rows.removeKeyListener (this);
    listing.removeChangeListener (this);
}

bool BrowserHighlight::isSettled() const
{
    return ! listing.isStillLoading();
}

void BrowserHighlight::checkSettled()
{
    if (! isSettled())
        settledChanged (false);

    triggerAsyncUpdate();
}

void BrowserHighlight::selectionChanged()
{
    if (following)
        return;

    // The rows last set, reported again, are no change. The "file:" box
    // reports its loss of focus so, by a posted message: handled once a
    // rescan has started, or while rows arrive and move, the rows it
    // repeats show other entries than those highlighted.
    const auto selected = rows.getSelectedRows();

    if (selected == lastSet)
        return;

    lastSet = selected;
    shown.clear();
    chosen.clear();
    everyRow = false;
    chosenFolder = listing.getDirectory();

    juce::DirectoryContentsList::FileInfo info;

    for (int i = 0; i < selected.getNumRanges(); ++i)
    {
        const auto range = selected.getRange (i);

        for (auto row = range.getStart(); row < range.getEnd(); ++row)
        {
            if (listing.getFileInfo (row, info))
            {
                const auto entry = juce::DirectoryContentsList::getEntryOf (chosenFolder, info.filename);

                if (chosen.insert (entry.getFullPathName()).second)
                    shown.push_back ({ entry, info.isDirectory });
            }
        }
    }

    emptyFileBoxUnlessAFileIsShown();
}

void BrowserHighlight::clear()
{
    chosen.clear();
    shown.clear();
    everyRow = false;

    {
        const OwnChange own (*this);
        rows.deselectAllRows();
    }

    emptyFileBoxUnlessAFileIsShown();
}

juce::Array<juce::File> BrowserHighlight::files()
{
    // A change of the listing that has not reached the window yet is
    // taken in first, so that what is converted is what is shown.
    listing.dispatchPendingMessages();

    juce::Array<juce::File> result;

    for (auto& entry : shown)
        if (! entry.isFolder)
            result.add (entry.file);

    return result;
}

void BrowserHighlight::changeListenerCallback (juce::ChangeBroadcaster*)
{
    follow();
    keepView();

    // While a folder is read, its changes can come faster than a pass
    // takes them in, and the framework then delivers change after change
    // before it looks at the window's input again.
    if (! isSettled())
        handleWindowInput();

    checkSettled();
}

// Ctrl+A: every row, and while the folder is still read, every row that
// arrives until the user changes the highlight. Whether rows still arrive
// is read before the list box takes in the rows listed by now: a listing
// complete by then is whole in it.
bool BrowserHighlight::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key == juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0))
    {
        const bool rowsStillArrive = ! isSettled();
        takeInRows();

        // Reported to selectionChanged as the user's new highlight.
        rows.selectRangeOfRows (0, std::numeric_limits<int>::max(), true);
        everyRow = rowsStillArrive;
        return true;
    }

    // A key that moves the highlight (End, Page Down, ...) acts on the rows
    // listed by now, and the row it brings into view stays where it shows
    // while rows arrive above it or between it and the top of the view.
    for (auto code : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::pageUpKey,
                       juce::KeyPress::pageDownKey, juce::KeyPress::homeKey, juce::KeyPress::endKey })
    {
        if (key.isKeyCode (code))
        {
            takeInRows();
            rows.keyPressed (key);
            keepInViewWhereItIs (rows.getLastRowSelected());
            return true;
        }
    }

    return false;
}

// The list box takes in the rows listed by now: rows past the end that it
// drops (a rescan starts short) and the view it brings up are not the user's.
void BrowserHighlight::takeInRows()
{
    const OwnChange own (*this);
    rows.updateContent();
}

// Keeps the view's place on `row` where it shows now; a view at the top stays
// at the top.
void BrowserHighlight::keepInViewWhereItIs (int row)
{
    auto& view = *rows.getViewport();
    const auto rowHeight = juce::jmax (1, rows.getRowHeight());
    const auto top = view.getViewPositionY();
    juce::DirectoryContentsList::FileInfo info;

    if (top == 0 || row < 0 || (row + 1) * rowHeight <= top || row * rowHeight >= top + view.getViewHeight()
         || ! listing.getFileInfo (row, info))
        return;

    viewFolder = listing.getDirectory();
    viewName = info.filename;
    viewOffset = top - row * rowHeight;
}

// A pass left out while rows arrived, run once its time has come: the
// highlight catches up even when no further change comes for a while.
void BrowserHighlight::timerCallback()
{
    stopTimer();
    follow();
    keepView();
}

// Runs after the list box too has taken in the change: the input that
// their calls to the X server may have queued, and any that came
// meanwhile, is handled before the highlight is said to be settled.
void BrowserHighlight::handleAsyncUpdate()
{
    handleWindowInput();
    settledChanged (isSettled());
}

// Highlights exactly the listed entries that the user highlighted.
void BrowserHighlight::follow()
{
    // Its changes to the list box, the view brought up when a rescan starts
    // short included, are not the user's.
    const OwnChange own (*this);

    // Read first: once the thread has stopped, the listing stays as it is.
    const bool complete = isSettled();
    const auto folder = listing.getDirectory();
    const bool newFolder = folder != chosenFolder;

    if (newFolder)
    {
        chosen.clear();
        everyRow = false;
        chosenFolder = folder;
    }

    // Nothing to keep highlighted and nothing shown so: the list box
    // takes in the change by itself, and nothing more is asked of it.
    if (chosen.empty() && ! everyRow && rows.getNumSelectedRows() == 0)
    {
        shown.clear();

        if (complete)
            emptyFileBoxUnlessAFileIsShown();

        return;
    }

    // Each row read waits while the thread adds a file. So while a folder
    // is read, a pass leaves the window at least as much time again for
    // everything else before the next one runs (a timer runs the one left
    // out); the change that completes the listing always runs one. A pass
    // is never left out when the list box would drop highlighted rows (the
    // folder is read anew): it would report that as the user's.
    const auto started = juce::Time::getMillisecondCounterHiRes();

    if (! complete && ! newFolder && started < nextPassDue
         && rows.getSelectedRows().getTotalRange().getEnd() <= listing.getNumFiles())
    {
        if (! isTimerRunning())
            startTimer (juce::jmax (1, (int) (nextPassDue - started)));
        return;
    }

    stopTimer();

    // The list box takes in the new number of rows, dropping rows past
    // the end; the highlight is set again below in any case.
    rows.updateContent();

    std::vector<std::pair<int, Entry>> found;
    std::unordered_set<juce::String> met;
    juce::SparseSet<int> rowsToHighlight;
    juce::DirectoryContentsList::FileInfo info;

    for (int row = 0, count = listing.getNumFiles(); row < count && (everyRow || met.size() < chosen.size()); ++row)
    {
        if (! listing.getFileInfo (row, info))
            break;

        const auto entry = juce::DirectoryContentsList::getEntryOf (folder, info.filename);
        const auto path = entry.getFullPathName();

        if (everyRow)
            chosen.insert (path);

        if (chosen.count (path) != 0 && met.insert (path).second)
        {
            rowsToHighlight.addRange ({ row, row + 1 });
            found.push_back ({ row, { entry, info.isDirectory } });
        }
    }

    // The browser is told once the listing is complete: it names the
    // highlighted files in its "file:" box then, as it does for a click.
    // Told on every pass, it would read every highlighted row again
    // while the thread holds the listing, and rewrite the box each time.
    if (complete)
        rows.setSelectedRows (rowsToHighlight, juce::sendNotification);
    else if (rowsToHighlight != rows.getSelectedRows())
        rows.setSelectedRows (rowsToHighlight, juce::dontSendNotification);

    // The scanning thread may have listed more entries than the list box
    // took in above; a row it drops is not shown highlighted, so it is
    // not converted either. The next change of the listing brings it back.
    shown.clear();

    for (auto& [row, entry] : found)
        if (rows.isRowSelected (row))
            shown.push_back (entry);

    if (complete)
    {
        // The folder is listed whole: its rows are now simply the files
        // highlighted, kept as such through any later rescan.
        everyRow = false;
        emptyFileBoxUnlessAFileIsShown();
    }

    const auto finished = juce::Time::getMillisecondCounterHiRes();
    nextPassDue = finished + (finished - started);
}

// Remembers where the user leaves the view: the entry at its top, or the
// top of the list.
void BrowserHighlight::componentMovedOrResized (juce::Component& moved, bool wasMoved, bool)
{
    if (! wasMoved || placingView)
        return;

    // The view's own record of its position follows only after this.
    const auto top = -moved.getY();
    const auto rowHeight = juce::jmax (1, rows.getRowHeight());
    juce::DirectoryContentsList::FileInfo info;

    viewFolder = listing.getDirectory();
    viewName = top > 0 && listing.getFileInfo (top / rowHeight, info) ? info.filename : juce::String();
    viewOffset = top % rowHeight;
}

// Puts the view back where the user left it after rows arrived: rows
// listed above its top would push the rows in view down, and a listing
// read anew (a rescan) starts short, which brings the view up. A view at
// the top stays at the top, as the rows listed first show.
void BrowserHighlight::keepView()
{
    const OwnChange own (*this);

    // The list box takes in the rows listed so far; what it shows
    // highlighted was set by follow().
    rows.updateContent();

    if (listing.getDirectory() != viewFolder || viewName.isEmpty())
        return;

    if (const auto row = rowOf (viewName); row >= 0)
    {
        auto& view = *rows.getViewport();
        view.setViewPosition (view.getViewPositionX(), row * juce::jmax (1, rows.getRowHeight()) + viewOffset);
    }
}

// The row listing `name`, or -1. The listing is in natural order: a binary
// search finds where names that sort alike start.
int BrowserHighlight::rowOf (const juce::String& name) const
{
    juce::DirectoryContentsList::FileInfo info;
    int first = 0;

    for (int count = listing.getNumFiles(); count > 0;)
    {
        const auto half = count / 2;

        if (listing.getFileInfo (first + half, info) && info.filename.compareNatural (name) < 0)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
        {
            count = half;
        }
    }

    for (int row = first; listing.getFileInfo (row, info) && info.filename.compareNatural (name) == 0; ++row)
        if (info.filename == name)
            return row;

    return -1;
}

// The browser writes the highlighted files into its "file:" box but
// leaves the box as it was when no file is highlighted.
void BrowserHighlight::emptyFileBoxUnlessAFileIsShown()
{
    for (auto& entry : shown)
        if (! entry.isFolder)
            return;

    for (auto* child : browser.getChildren())
    {
        if (auto* fileBox = dynamic_cast<juce::TextEditor*> (child))
        {
            if (fileBox->getText().isNotEmpty())
                fileBox->setText ({}, false);

            return;
        }
    }
}
