/*
 * Builds the main window's controls, ties them to the embedded browser, the links and the file
 * verification, and routes events among them. The browser is usable from OnFirstShow until
 * killBrowser, and m_browserLive gates every use of it. The download button starts a periodic
 * watch: each window timer tick runs one FileVerification::OnTimer. Once a check runs, a separate
 * event-loop timer polls it every checkPollMs until an outcome arrives. The destructor, Kill and a
 * granted close each stop any check and let go of the browser, and each step can run more than
 * once.
 */
#include "app/MainWindow.h"

#include "app/LinkedResources.h"
#include "app/MainBrowser.h"
#include "app/MainLinks.h"
#include "browser_host/FeMaster.h"
#include "framework/ErrorManager.h"
#include "platform/Dialogs.h"
#include "platform/EventLoop.h"
#include "platform/KeyCode.h"
#include "platform/MessageBox.h"
#include "platform/SystemInfo.h"
#include "platform/UriScheme.h"
#include "platform/UserPaths.h"
#include "platform/WaitCursor.h"
#include "platform/webkit/WebView.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace tvrn2 {
namespace {

// The browser of the window that last showed itself; killBrowser clears it only while it still
// points at this window's browser.
FeBrowser* s_programBrowser = nullptr;

// Errors are swallowed: a failed lookup gives an empty string, and a failed change leaves the
// working folder as it was.
std::string workingDirectory()
{
    std::error_code ignored;
    return std::filesystem::current_path(ignored).string();
}

void changeDirectory(const std::string& folder)
{
    std::error_code ignored;
    std::filesystem::current_path(folder, ignored);
}

} // namespace

// The frame base is built first, so frame exists for WindowController, the browser and the links.
// Members follow declaration order, so m_verification can take m_settings.target and this window
// as its view. A null desktop means the system's link desktop.
MainWindow::MainWindow(ErrorManager& errors, RegistryReader& registry, CString<256>& filePath,
    MainSettings settings, const LinkDesktop* desktop)
    : WindowController(frame)
    , m_errors(errors)
    , m_filePath(filePath)
    , m_settings(std::move(settings))
    , m_browser(std::make_unique<MainBrowser>(frame, FECONTROL))
    , m_links(std::make_unique<MainLinks>(
          frame, OKBUTTON, [this](const std::string& address) { load(address); },
          desktop ? *desktop : systemLinkDesktop()))
    , m_verification(registry, filePath, *this, m_settings.target)
{
    buildWindow();
}

MainWindow::~MainWindow()
{
    // Stopping the check first lets endCheckProgress still reach the browser's download bar, which
    // killBrowser puts out of reach.
    stopCheck();
    // A window torn down without running to its end still lets go of its browser.
    killBrowser();
    // Pops only if this window pushed, so a cursor already dropped by a check is not popped twice.
    setWaitCursor(false);
}

FeBrowser* MainWindow::browser() const
{
    return m_browserLive ? m_browser.get() : nullptr;
}

FeBrowser* MainWindow::programBrowser()
{
    return s_programBrowser;
}

void MainWindow::buildWindow()
{
    linkResources();
    Window& w = frame;
    w.setCaption(captionPrefix + std::string(FeMaster::makerAddress));
    w.setIcon(icon);
    // The window system places the window.
    w.setRect({ -1, -1, 397, 269 });

    // A width or height of 0 fits the contents.
    w.add(ControlKind::Button, "?LOOKUPFILE", "...", { 192, 236, 12, 12 });
    // Controls are added in the order of the numeric ids declared in the header, and the rest of
    // the code finds them by those ids, so the order and the ids must change together.
    w.add(ControlKind::String, "?FILECHECKSUM", {}, { 210, 236, 0, 0 });
    w.add(ControlKind::String, "?FEPATHSTRING", "Address:", { 10, 6, 34, 10 });
    w.add(ControlKind::Entry, "?FEPATH", {}, { 44, 6, 208, 10 });
    w.add(ControlKind::Button, "?FEFILELOOKUP", "...", { 256, 6, 12, 10 });
    w.add(ControlKind::String, "?VALIDSTRING", notTestedText, { 218, 254, 0, 0 });
    w.add(ControlKind::Container, "?FECONTROL", {}, { 8, 20, 384, 210 });
    w.add(ControlKind::Button, "?TAVRINSUPPORTBTN", "Tavrin Support", { 134, 252, 70, 14 });
    w.add(ControlKind::Button, "?OKBUTTON", "Download XP SP2 from Microsoft", { 4, 252, 122, 14 });
    w.add(ControlKind::Prompt, "?CSFILEPATH:PROMPT", "XP SP2 File:", { 6, 236, 0, 0 });
    w.add(ControlKind::Entry, "?CSFILEPATH", {}, { 50, 236, 138, 10 });
    w.add(ControlKind::Button, "?CANCELBUTTON", "Cancel", { 356, 252, 36, 14 });

    w.control(FEFILELOOKUP)->setTooltip("Lookup a fe file to view");
    // Names for assistive technology where no caption says what a control is:
    // the file picker is named after the dialog it opens.
    w.control(LOOKUPFILE)->setAccessibleName("XP SP2 File Selection");
    w.control(FILECHECKSUM)->setAccessibleName(checksumName);
    w.control(VALIDSTRING)->setAccessibleName(statusName);
    w.control(FECONTROL)->setAccessibleName(browserName);
    w.control(FEPATH)->setMaxLength(255);
    w.control(CSFILEPATH)->setMaxLength(255);
    // The checksum field is read-only, with no setter. The address line edits the browser's
    // FE_PATH, and the installer path edits the shared CString<256> that the verification also
    // fills.
    w.control(FILECHECKSUM)->bind([this] { return m_verification.FILECHECKSUM().raw(); }, nullptr);
    w.control(FEPATH)->bind([this] { return m_browser->FE_PATH.clipped(); },
        [this](const std::string& text) { m_browser->FE_PATH = text; });
    w.control(CSFILEPATH)
        ->bind(
            [this] { return m_filePath.clipped(); }, [this](const std::string& text) { m_filePath = text; });
}

int MainWindow::Init()
{
    m_errors.PushProcedure("Main");
    int result = WindowController::Init();
    m_browser->TEMPDIRLOCATION = 0;
    m_browser->AUTODIALDEFAULTINTERNETCONNECTION = 0;
    m_browser->AUTODISCONNECTDEFAULTINTERNETCONNECTION = 0;
    m_browser->KEEPINTERNETCONNECTIONOPENFORLIFEOFAPP = 0;
    // A nonzero base result is returned before the window opens, but the connection settings above
    // are set either way.
    if (result)
        return result;
    FIRSTFIELD = LOOKUPFILE;
    ERRORS = &m_errors;
    frame.open();
    // AcceptsEvent compares against this thread, the one that opened the window.
    m_threadId = currentThreadId();
    // Enter in the address line raises AlertKey, which OnFieldEvent turns into an Accepted post
    // for FEPATH.
    frame.control(FEPATH)->alert(KeyCode::Enter);
    setUpLinks();
    setUpFileSelect();
    return 0;
}

int MainWindow::Kill()
{
    int result = WindowController::Kill();
    // On a nonzero base result, the check, the browser and the cursor are left untouched and the
    // procedure stays pushed.
    if (result != 0)
        return result;
    stopCheck();
    // A window that ended without its close event still lets go of its browser.
    killBrowser();
    setWaitCursor(false);
    m_errors.PopProcedure();
    return result;
}

void MainWindow::killBrowser()
{
    // The flag is cleared before Kill, so anything running during the browser's Kill finds no live
    // browser, and a second call skips Kill.
    if (m_browserLive) {
        m_browserLive = false;
        m_browser->Kill(0);
    }
    if (s_programBrowser == m_browser.get())
        s_programBrowser = nullptr;
}

void MainWindow::setUpLinks()
{
    MainLinks& links = *m_links;
    links.HandCursorToUse = handCursor;
    // The links follow the mouse on every timer tick, so only while the watch runs.
    links.Init(static_cast<int>(Event::Timer));
    links.CheckURLs = true;
    // OKBUTTON's click reaches load through MainLinks instead of the desktop; the support button's
    // goes to the desktop.
    links.AddItem(OKBUTTON, m_settings.addresses.installer);
    links.AddItem(TAVRINSUPPORTBTN, m_settings.addresses.support);
    links.Refresh(0);
}

void MainWindow::setUpFileSelect()
{
    m_fileSelect.Init("Select A File");
    m_fileSelect.FLAGS |= FileFlag::LongNames;
    m_fileSelect.SetMask("All Files", "*.*");
    m_fileSelect.DEFAULTDIRECTORY = ".\\";
    m_fileSelect.DEFAULTFILE = m_settings.target.fileName;
    m_fileSelect.WINDOWTITLE = "XP SP2 File Selection";
}

void MainWindow::OnFirstShow()
{
    WindowController::OnFirstShow();
    // Only from here do load, progress and download queries reach the browser, through
    // m_browserLive.
    m_browser->Init(std::nullopt, FECONTROL, 0, 0, 1);
    m_browserLive = true;
    s_programBrowser = m_browser.get();
    // watchDownloads needs the browser's web view, so it runs once the browser exists;
    // onBrowserOpened then sees a live browser.
    watchDownloads();
    if (onBrowserOpened)
        onBrowserOpened(*m_browser);
}

int MainWindow::HandleEvent()
{
    // The browser takes events only while live; the links and then the base class see every event.
    if (m_browserLive)
        m_browser->TakeEvent();
    m_links->TakeEvent();
    return WindowController::HandleEvent();
}

int MainWindow::OnWindowEvent()
{
    switch (frame.event()) {
    case Event::OpenWindow: {
        // The watch timer is off when the window opens; only startWatch sets it.
        frame.setTimer(0);
        int result = WindowController::OnWindowEvent();
        m_browser->FE_PATH = m_settings.addresses.homePage;
        frame.display(FEPATH);
        load(m_browser->FE_PATH.clipped());
        m_links->Refresh(0);
        return result;
    }
    case Event::CloseWindow:
    case Event::CloseDown: {
        int result = WindowController::OnWindowEvent();
        // LevelSkip means OnClose declined the close, as when the user keeps a download being
        // saved; the check and the browser then stay.
        if (result != LevelSkip) {
            // A check under way ends with the window: no verdict, nothing deleted.
            stopCheck();
            killBrowser();
        }
        return result;
    }
    case Event::Timer:
        // OnTimer answers Checking on the tick that starts a check and on every tick while it
        // runs. The nonzero m_checkPoll keeps those later ticks from starting a second poll timer
        // until pollCheck or stopCheck clears it.
        if (m_verification.OnTimer() == FileVerification::Outcome::Checking && !m_checkPoll)
            m_checkPoll
                = eventLoop().startTimer(std::chrono::milliseconds(checkPollMs), [this] { pollCheck(); });
        return 0;
    default:
        return WindowController::OnWindowEvent();
    }
}

int MainWindow::OnAccepted()
{
    // Read before the base class runs, because FEPATH's acceptance must be told apart from every
    // other control's.
    const int control = frame.field();
    // The address line's own text is taken below; every other control's
    // acceptance takes all the screen's values first.
    if (control != FEPATH) {
        frame.update();
        SyncComponents();
    }
    if (int result = WindowController::OnAccepted())
        return result;
    switch (control) {
    case LOOKUPFILE:
        m_filePath = m_fileSelect.Ask(RestoreDirectory::Yes);
        frame.display();
        break;
    case FEPATH:
        // Taken straight from the screen, since frame.update was skipped above for this control.
        m_browser->FE_PATH = frame.control(FEPATH)->screenText();
        // The browser shows no e-mail address: it goes to the desktop's
        // e-mail program as the support link's does.
        if (uriScheme(m_browser->FE_PATH.clipped()) == "mailto")
            m_links->openEmailAddress(m_browser->FE_PATH.clipped());
        else
            load(m_browser->FE_PATH.clipped());
        break;
    case FEFILELOOKUP:
        viewLocalFile();
        break;
    case OKBUTTON:
        startWatch();
        break;
    case CANCELBUTTON:
        // Posted rather than closed here, so the close goes through OnClose's question like any
        // other.
        frame.post(Event::CloseWindow);
        break;
    default:
        break;
    }
    return 0;
}

int MainWindow::OnFieldEvent()
{
    if (frame.event() == Event::AlertKey && frame.field() == FEPATH && frame.lastKeyCode() == KeyCode::Enter)
        frame.post(Event::Accepted, FEPATH);
    return 0;
}

int MainWindow::OnClose()
{
    WebView* web = m_browserLive ? m_browser->webView() : nullptr;
    // Only a user's close with at least one download saving is asked about. Button 2, keep
    // downloading, is the default, and any answer but button 1 cancels the close.
    if (frame.event() == Event::CloseWindow && web && web->downloads().saving() > 0) {
        BoxRequest question;
        question.text = closeQuestion;
        question.caption = frame.caption();
        question.icon = BoxIcon::Question;
        question.customButtons = closeButtons;
        question.defaultButton = 2;
        if (messageBoxes().show(question) != 1) {
            // A waiting session question is answered no, with the reason; the exchange empties
            // m_sessionAnswer so it is answered once.
            if (auto answer = std::exchange(m_sessionAnswer, {}))
                answer(false, sessionEndReason);
            return LevelSkip;
        }
    }
    // The session's end (CloseDown) is not asked about: nobody may be there
    // to answer. Its downloads stop as a stopped download does, their bytes
    // kept under the partial name for a resume.
    if (web && web->downloads().running() > 0)
        web->downloads().cancelAll();
    return WindowController::OnClose();
}

void MainWindow::sessionEnding(SessionManagerClient::Asking asking, SessionManagerClient::Answer answer)
{
    WebView* web = m_browserLive ? m_browser->webView() : nullptr;
    // The answer is yes at once when the session forbids asking, the window is not open, there is
    // no web view, or nothing is being saved. Otherwise it waits on the close posted below.
    if (asking == SessionManagerClient::Asking::NotAllowed || !frame.isOpen() || !web
        || web->downloads().saving() == 0) {
        answer(true, {});
        return;
    }
    // Answered by the question's "keep", or (once the window has closed)
    // on the program's way out.
    m_sessionAnswer = std::move(answer);
    frame.post(Event::CloseWindow);
}

int MainWindow::AcceptsEvent()
{
    return currentThreadId() == m_threadId ? 1 : 0;
}

void MainWindow::pollCheck()
{
    // Any outcome but Checking (a verdict, NoVerdict or Waiting) ends the poll timer. Zeroing
    // m_checkPoll lets the next check start a new one.
    if (m_verification.poll() != FileVerification::Outcome::Checking) {
        eventLoop().stopTimer(m_checkPoll);
        m_checkPoll = 0;
    }
}

void MainWindow::stopCheck()
{
    // cancel does nothing without a running check, and the timer is stopped only if set, so this
    // can be called any number of times.
    m_verification.cancel();
    if (m_checkPoll)
        eventLoop().stopTimer(m_checkPoll);
    m_checkPoll = 0;
}

void MainWindow::startWatch()
{
    // A press during a check stops it without a verdict; the new watch
    // looks at the file afresh.
    stopCheck();
    // Setting the period starts a fresh watch; the status line keeps the in-progress text until a
    // verdict or NoVerdict replaces it.
    frame.setTimer(m_settings.watchPeriod);
    Redisplay(false);
    frame.control(VALIDSTRING)->setText(FileVerification::inProgressText);
}

void MainWindow::watchDownloads()
{
    WebView* web = m_browser->webView();
    if (!web)
        return;
    DownloadController& downloads = web->downloads();
    // The installer's name may stand for bytes the browser is about to
    // replace: no verdict about them until the download has ended, and a
    // download that completes there is checked as the download button would
    // have it checked.
    m_verification.downloadUnderWay = [this](const std::string& path) {
        // The view is looked up on each call, so once killBrowser has run the answer is false.
        WebView* web = m_browserLive ? m_browser->webView() : nullptr;
        return web && web->downloads().busyWith(path);
    };
    downloads.onEvent = [this](const DownloadEvent& event) {
        // Only a finished download whose file is the watched path (the download directory read
        // afresh plus the target name) restarts the watch.
        if (event.kind == DownloadEvent::Kind::Finished && samePath(event.file, m_verification.watchedPath()))
            startWatch();
    };
}

void MainWindow::load(const std::string& address)
{
    if (m_browserLive)
        m_browser->Load(address);
}

void MainWindow::viewLocalFile()
{
    MainBrowser& b = *m_browser;
    // The full path is what is restored; the field keeps what fits.
    const std::string appPath = workingDirectory();
    b.FE_APPPATH = appPath;
    if (!b.FE_LASTPATH.blank())
        changeDirectory(b.FE_LASTPATH.clipped());
    b.FE_RESTOREPATH = b.FE_PATH.raw();
    // Cleared so the dialog's initial name is empty; the old text waits in FE_RESTOREPATH in case
    // of a cancel.
    b.FE_PATH.clear();

    OpenFileRequest request;
    request.title = "Choose File to View";
    request.initialName = b.FE_PATH.clipped();
    request.filters = localFileFilters;
    request.flags = FileFlag::LongNames;
    std::string chosen = dialogs().openFile(request);
    // An empty answer counts as a cancel: the folder and the address line go back as they were,
    // and nothing loads.
    if (chosen.empty()) {
        changeDirectory(appPath);
        b.FE_PATH = b.FE_RESTOREPATH.raw();
        return;
    }
    b.FE_PATH = chosen;
    b.FE_LASTPATH = workingDirectory();
    changeDirectory(appPath);
    load(b.FE_PATH.clipped());
    frame.display(FEPATH);
}

// The argument is not needed: the field is bound to m_filePath, which the verification has already
// set, so a redisplay shows it.
void MainWindow::showFilePath(std::string_view)
{
    frame.display(CSFILEPATH);
}

void MainWindow::showValidString(std::string_view text)
{
    frame.control(VALIDSTRING)->setText(std::string(text));
}

void MainWindow::showChecksum(std::string_view)
{
    // Bound to the verification's FILECHECKSUM, so a redisplay shows the new digest or its cleared
    // value.
    frame.display(FILECHECKSUM);
}

void MainWindow::setWaitCursor(bool wait)
{
    // Pushes and pops stay paired: a repeated call with the same value does nothing.
    if (wait == m_waitCursor)
        return;
    m_waitCursor = wait;
    if (wait)
        WaitCursor::push();
    else
        WaitCursor::pop();
}

void MainWindow::stopTimer()
{
    // A zero period turns the watch timer off, ending the download button's watch after a verdict.
    frame.setTimer(0);
}

void MainWindow::showCheckProgress(std::int64_t done, std::int64_t total)
{
    WebView* web = m_browserLive ? m_browser->webView() : nullptr;
    DownloadBar* bar = web ? web->downloadBar() : nullptr;
    if (!bar)
        return;
    // Example: 139,463,796 of 278,927,592 bytes gives a fraction of 0.5 and "50% (139.5 of 278.9
    // MB)". A total of 0 shows as complete instead of dividing by zero.
    const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    char figures[96];
    std::snprintf(figures, sizeof figures, "%d%% (%.1f of %.1f MB)", static_cast<int>(fraction * 100),
        static_cast<double>(done) / 1e6, static_cast<double>(total) / 1e6);
    bar->showWork(
        "Checking the MD5 digest of \u201c" + m_settings.target.fileName + "\u201d: " + figures, fraction);
}

void MainWindow::endCheckProgress()
{
    WebView* web = m_browserLive ? m_browser->webView() : nullptr;
    // Like showCheckProgress, does nothing once the browser or its bar is gone.
    if (DownloadBar* bar = web ? web->downloadBar() : nullptr)
        bar->endWork();
}

} // namespace tvrn2
