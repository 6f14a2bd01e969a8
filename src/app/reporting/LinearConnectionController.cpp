/*
 * Lays out the connection window and runs its three coroutines, which share the checked key, the
 * team list and the two flags for work in progress. A check must succeed before a save: it records
 * the key it tested and fills the picker, and the save compares the field with that record. Saving
 * and disconnecting both settle the keyring first and the team setting second, so a keyring
 * failure leaves the recorded team as it was. After each wait the coroutines look whether the
 * window still exists before they touch a member.
 */
#include "app/reporting/LinearConnectionController.h"

#include "document/LabError.h"
#include "platform/DefaultsStore.h"
#include "reporting/LinearClient.h"
#include "reporting/ReportError.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Both the check and the save read the field through this, so white space around a pasted key does
// not make it count as a changed key.
QString trimmed(const QString& key) { return key.trimmed(); }

// Each call stands inside a catch block, while the exception it reports on is still the current
// one.
QString failureSentence() {
    return currentFailureSentence(QStringLiteral("Linear could not be reached. Check your connection and try again."));
}

QString connectedSentence(const LinearTeam& team) {
    return QStringLiteral("Connected to %1. To change the connection, paste a new key and check it. Pending reports "
                          "retain their original destination team.")
        .arg(team.name);
}

} // namespace

// The bound is read from m_services because the parameter has been moved from by then. This relies
// on m_services being declared before m_keyring in the class, since members are initialized in
// declaration order.
LinearConnectionController::LinearConnectionController(Services services)
    : m_services(std::move(services)), m_keyring(m_services.keyringBound) {
    build();
}

std::optional<LinearTeam> LinearConnectionController::storedTeam(const DefaultsStore& defaults) {
    const std::optional<QByteArray> data = defaults.data(teamKey);
    if (!data) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    // A damaged value counts as no connection: text that does not parse, JSON that is not an
    // object and an object that LinearTeam rejects by throwing all end in nothing.
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    try {
        return LinearTeam::fromJson(document.object());
    } catch (...) {
        return std::nullopt;
    }
}

void LinearConnectionController::setStoredTeam(DefaultsStore& defaults, const std::optional<LinearTeam>& team) {
    // Written as one compact JSON object, the form storedTeam reads back.
    if (team)
        defaults.set(teamKey, QJsonDocument(team->toJson()).toJson(QJsonDocument::Compact));
    else
        defaults.remove(teamKey);
}

void LinearConnectionController::build() {
    setWindowTitle(QStringLiteral("Connect Linear"));
    setObjectName(QStringLiteral("linearConnection"));
    setFixedSize(540, 380);
    // Escape closes it as it closes a dialog; Ctrl+W is the shell's Close
    // Window, which its owner shares.
    QObject::connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
                     [this] { close(); });

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(14);

    auto* heading = new QLabel(QStringLiteral("Reports, straight to your team"), this);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(20);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    stack->addWidget(heading);

    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setObjectName(QStringLiteral("linearMessage"));
    m_message->setText(QStringLiteral("Create a personal API key in Linear with Read and Create issues permissions, "
                                      "limited to the team you want to receive Vantrel reports."));
    stack->addWidget(m_message);

    auto* openSettingsButton = new QPushButton(QStringLiteral("Open Linear API Settings"), this);
    QObject::connect(openSettingsButton, &QPushButton::clicked, this, [this] { openSettings(); });
    stack->addWidget(openSettingsButton, 0, Qt::AlignLeft);

    m_keyField = new QLineEdit(this);
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setPlaceholderText(QStringLiteral("Paste your Linear API key"));
    m_keyField->setAccessibleName(QStringLiteral("Linear personal API key"));
    stack->addWidget(m_keyField);

    auto* checkRow = new QHBoxLayout;
    m_connect = new QPushButton(QStringLiteral("Check Key"), this);
    QObject::connect(m_connect, &QPushButton::clicked, this, [this] { checkKey(); });
    m_teamPicker = new QComboBox(this);
    m_teamPicker->setAccessibleName(QStringLiteral("Team receiving Vantrel reports"));
    // Picker and Save start disabled because there is no checked key yet; a successful check
    // enables them.
    m_teamPicker->setEnabled(false);
    m_teamPicker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_teamPicker->setMinimumContentsLength(16);
    checkRow->addWidget(m_connect);
    checkRow->addWidget(m_teamPicker, 1);
    stack->addLayout(checkRow);

    auto* note = new QLabel(
        QStringLiteral("The key stays in this computer’s keyring and survives app updates. Set it up once on each "
                       "computer. Only reports you choose to send leave this computer; pending reports retry every "
                       "five minutes while Vantrel is running."),
        this);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    stack->addWidget(note);

    auto* buttonRow = new QHBoxLayout;
    m_disconnect = new QPushButton(QStringLiteral("Disconnect"), this);
    QObject::connect(m_disconnect, &QPushButton::clicked, this, [this] { forgetConnection(); });
    m_save = new QPushButton(QStringLiteral("Save Connection"), this);
    m_save->setEnabled(false);
    QObject::connect(m_save, &QPushButton::clicked, this, [this] { saveConnection(); });
    buttonRow->addWidget(m_disconnect);
    buttonRow->addWidget(m_save);
    buttonRow->addStretch(1);
    stack->addLayout(buttonRow);
    stack->addStretch(1);

    // A stored team changes the message alone. The picker stays empty and no key counts as
    // checked, so changing the team takes a new check.
    if (m_services.defaults) {
        if (const std::optional<LinearTeam> team = storedTeam(*m_services.defaults))
            setMessage(connectedSentence(*team));
    }
}

QString LinearConnectionController::message() const { return m_message->text(); }

void LinearConnectionController::setMessage(const QString& text) { m_message->setText(text); }

void LinearConnectionController::setKeyringBusy(bool busy) {
    m_keyringBusy = busy;
    // Checking and keyring work can overlap, because Disconnect stays enabled during a check. If a
    // disconnect ends while the check still runs, busy is false but m_checking is true, so idle is
    // false and the key controls stay disabled until the check ends.
    const bool idle = !busy && !m_checking;
    m_connect->setEnabled(idle);
    m_keyField->setEnabled(idle);
    m_teamPicker->setEnabled(idle && m_checkedKey);
    m_save->setEnabled(idle && m_checkedKey);
    m_disconnect->setEnabled(!busy);
}

void LinearConnectionController::openSettings() {
    const QString host = m_services.endpoints.trackerWebHost;
    if (host.isEmpty()) {
        setMessage(QStringLiteral("This build of Vantrel has no Linear address to open."));
        return;
    }
    QUrl address;
    address.setScheme(QStringLiteral("https"));
    address.setHost(host);
    address.setPath(QStringLiteral("/settings/api"));
    // Without an openLink callback the button does nothing.
    if (m_services.openLink) m_services.openLink(address);
}

QCoro::Task<> LinearConnectionController::checkKey() {
    const QString key = trimmed(m_keyField->text());
    if (key.isEmpty()) {
        setMessage(QStringLiteral("Paste a personal API key first."));
        co_return;
    }
    m_checking = true;
    m_connect->setEnabled(false);
    m_save->setEnabled(false);
    m_keyField->setEnabled(false);
    setMessage(QStringLiteral("Checking team access…"));

    // The window may be destroyed while the request is under way; the QPointer then turns null,
    // and the coroutine must return before it uses a member.
    const QPointer<LinearConnectionController> self(this);
    std::optional<QList<LinearTeam>> teams;
    QString failure;
    try {
        const LinearClient client(m_services.endpoints);
        teams = co_await client.fetchTeams(key);
    } catch (const std::exception&) {
        failure = failureSentence();
    }
    if (!self) co_return;
    m_checking = false;
    if (!teams) {
        // A failed check also drops a key that passed earlier, so Save, disabled at the start,
        // stays disabled.
        m_checkedKey.reset();
        setMessage(failure);
    } else {
        m_teams = *teams;
        if (m_teams.isEmpty()) {
            m_checkedKey.reset();
            setMessage(QStringLiteral("This key cannot access any teams. Check its team permissions."));
        } else {
            m_checkedKey = key;
            // The picker is refilled in the order of m_teams, because saveConnection uses the
            // picker's index to look up the team there.
            m_teamPicker->clear();
            const std::optional<LinearTeam> stored =
                m_services.defaults ? storedTeam(*m_services.defaults) : std::nullopt;
            // Preselects the team already recorded. With three teams and the stored one last,
            // selected becomes 2; with no stored team or no match it stays 0, the first entry.
            int selected = 0;
            for (qsizetype index = 0; index < m_teams.size(); ++index) {
                const LinearTeam& team = m_teams[index];
                m_teamPicker->addItem(QStringLiteral("%1 (%2)").arg(team.name, team.key));
                if (stored && selected == 0 && team.id == stored->id) selected = int(index);
            }
            m_teamPicker->setCurrentIndex(selected);
            // A disconnect that runs meanwhile ends on its own terms.
            m_teamPicker->setEnabled(!m_keyringBusy);
            m_save->setEnabled(!m_keyringBusy);
            setMessage(QStringLiteral("Choose the team for Vantrel reports, then save. No report has been sent."));
        }
    }
    // Reached after every outcome, so that a rejected key can be corrected and checked again. If a
    // keyring call is running, the controls stay disabled here and setKeyringBusy(false) enables
    // them later.
    m_connect->setEnabled(!m_keyringBusy);
    m_keyField->setEnabled(!m_keyringBusy);
}

QCoro::Task<> LinearConnectionController::saveConnection() {
    const int index = m_teamPicker->currentIndex();
    // Save stays enabled while the field is edited, so the change is caught here: a key checked as
    // "abc" and now reading "abcd" is refused. The index is -1 when the picker is empty.
    if (!m_checkedKey || *m_checkedKey != trimmed(m_keyField->text()) || index < 0 || index >= m_teams.size()) {
        m_save->setEnabled(false);
        setMessage(QStringLiteral("The key changed. Check it again before saving."));
        co_return;
    }
    // Copied before the wait, so the team stored afterwards is the one chosen at the click,
    // whatever happens to the list meanwhile.
    const LinearTeam team = m_teams[index];
    setKeyringBusy(true);
    setMessage(QStringLiteral("Saving the key in the keyring…"));
    const QPointer<LinearConnectionController> self(this);
    std::optional<QString> failure;
    try {
        co_await m_keyring.saveKey(*m_checkedKey);
    } catch (const std::exception&) {
        failure = failureSentence();
    }
    if (!self) co_return;
    // The team is written only once the keyring holds the key.
    try {
        if (!failure && m_services.defaults) setStoredTeam(*m_services.defaults, team);
    } catch (const std::exception&) {
        failure = failureSentence();
    }
    // The field and the checked key are kept, so Save is enabled again and can be retried without
    // another check.
    if (failure) {
        setKeyringBusy(false);
        setMessage(*failure);
        co_return;
    }
    m_keyField->clear();
    // Must come before setKeyringBusy(false), which would otherwise enable the picker and Save for
    // a key that has just been cleared from the field.
    m_checkedKey.reset();
    setKeyringBusy(false);
    setMessage(connectedSentence(team));
    if (onSave) onSave();
    close();
}

QCoro::Task<> LinearConnectionController::forgetConnection() {
    setKeyringBusy(true);
    setMessage(QStringLiteral("Removing the key from the keyring…"));
    const QPointer<LinearConnectionController> self(this);
    std::optional<QString> failure;
    try {
        co_await m_keyring.deleteKey();
    } catch (const std::exception&) {
        failure = failureSentence();
    }
    if (!self) co_return;
    try {
        // Passing nothing makes setStoredTeam remove the value. It is skipped when the keyring
        // call failed, so the team stays recorded and Disconnect can be tried again.
        if (!failure && m_services.defaults) setStoredTeam(*m_services.defaults, std::nullopt);
    } catch (const std::exception&) {
        failure = failureSentence();
    }
    if (failure) {
        setKeyringBusy(false);
        setMessage(*failure);
        co_return;
    }
    // Cleared ahead of setKeyringBusy(false) for the same reason as after a save. Unlike a save,
    // the window stays open and shows the result.
    m_checkedKey.reset();
    m_keyField->clear();
    setKeyringBusy(false);
    setMessage(QStringLiteral(
        "Disconnected. Saved reports remain on this computer. Pending reports will wait for a connection."));
    if (onSave) onSave();
}
