#include "gui/window/settings_files.h"

#include "gui/window/capture_control.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QStringList>

namespace bs {

namespace {

QString settingsFilter() { return QObject::tr("Settings files (*.ini);;All files (*)"); }

QString qText(const std::string &text) { return QString::fromStdString(text); }

// A message box beside the window that does not hold it up.
void showBeside(QWidget *window, const QString &title, const QString &text) {
  auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, window);
  box->setObjectName(QStringLiteral("settingsMessage"));
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

} // namespace

SettingsFiles::SettingsFiles(QWidget *window, ListeningSession &session, CaptureControl &capture,
                             StatusLine &status)
    : QObject(window), window_(window), session_(session), capture_(capture), status_(status) {}

void SettingsFiles::addMenuEntries(QMenu *file) {
  QAction *open = file->addAction(tr("Open se&ttings..."), this, [this] {
    if (const QString path = chooseFile(false); !path.isEmpty()) {
      this->open(path);
    }
  });
  open->setObjectName(QStringLiteral("openSettings"));
  QAction *save = file->addAction(tr("Save settings &as..."), this, [this] {
    QString path = chooseFile(true);
    if (path.isEmpty()) {
      return;
    }
    if (QFileInfo(path).suffix().isEmpty() && !QFileInfo::exists(path)) {
      path += QStringLiteral(".ini");
    }
    this->save(path);
  });
  save->setObjectName(QStringLiteral("saveSettings"));
  QAction *openArray = file->addAction(tr("Open arra&y..."), this, [this] {
    if (const QString path = chooseFile(false); !path.isEmpty()) {
      this->openArray(path);
    }
  });
  openArray->setObjectName(QStringLiteral("openArray"));
  openArray->setToolTip(tr("Listen with the [array] of a settings file, one input per transducer"));
  QAction *closeArray = file->addAction(tr("&Close array"), this, [this] { this->closeArray(); });
  closeArray->setObjectName(QStringLiteral("closeArray"));
  connect(file, &QMenu::aboutToShow, closeArray,
          [this, closeArray] { closeArray->setEnabled(session_.arrayGeometry() != nullptr); });
}

void SettingsFiles::refuse(const QString &title, const QString &reason) {
  status_.show(tr("%1: %2").arg(title, reason));
  showBeside(window_, title, reason + '.');
}

void SettingsFiles::openArray(const QString &path) {
  folder_ = QFileInfo(path).absolutePath();
  const QString name = QFileInfo(path).fileName();
  const auto loaded = loadSettingsFile(QFile::encodeName(path).toStdString());
  if (const auto *fault = std::get_if<std::string>(&loaded)) {
    refuse(tr("Array not opened"), qText(*fault));
    return;
  }
  const std::optional<ArrayLayout> &array = std::get<SettingsRead>(loaded).settings.array;
  if (!array) {
    refuse(tr("Array not opened"),
           tr("%1 gives no array: an [array] section lists its transducers, "
              "transducer = x, y a line each")
               .arg(name));
    return;
  }
  if (const auto fault = session_.setArray(array)) {
    refuse(tr("Array not opened"), qText(*fault));
    return;
  }
  const ArrayGeometry &geometry = *session_.arrayGeometry();
  status_.show(geometry.grouped ? tr("Listening with the array of %1: %2 transducers in %3 groups.")
                                      .arg(name)
                                      .arg(geometry.channelCount())
                                      .arg(geometry.groups.size())
                                : tr("Listening with the array of %1: %2 transducers.")
                                      .arg(name)
                                      .arg(geometry.channelCount()));
}

void SettingsFiles::closeArray() {
  if (const auto fault = session_.setArray(std::nullopt)) {
    refuse(tr("Array not closed"), qText(*fault));
    return;
  }
  status_.show(tr("Listening with the pair of the first two inputs, without an array."));
}

QString SettingsFiles::chooseFile(bool saving) {
  if (chooseFile_) {
    return chooseFile_(saving);
  }
  if (!saving) {
    return QFileDialog::getOpenFileName(window_, tr("Open settings"), folder_, settingsFilter());
  }
  const QDir folder(folder_.isEmpty() ? QDir::homePath() : folder_);
  return QFileDialog::getSaveFileName(window_, tr("Save settings as"),
                                      folder.filePath(QStringLiteral("bearingscope.ini")),
                                      settingsFilter());
}

bool SettingsFiles::save(const QString &path) {
  folder_ = QFileInfo(path).absolutePath();
  const SessionSettings &settings = session_.settings();
  std::vector<std::string> leftOutTexts;
  const std::string text = settingsFileText(fileSettings(settings), leftOutTexts);
  if (const auto fault = saveSettingsFile(QFile::encodeName(path).toStdString(), text)) {
    status_.show(tr("Settings not saved: %1").arg(qText(*fault)));
    showBeside(window_, tr("Settings not saved"), qText(*fault) + '.');
    return false;
  }
  QStringList leftOut;
  for (const std::string &line : leftOutTexts) {
    leftOut << qText(line);
  }
  const std::pair<bool, const char *> boxes[] = {
      {settings.unusable.speedOfSound, "Speed Sound"},
      {settings.unusable.separation, "Separation (m)"},
      {settings.unusable.threshold, "Peak Detect Threshold"},
  };
  for (const auto &[unusable, name] : boxes) {
    if (unusable) {
      leftOut << tr("%1 is not a usable number").arg(QString::fromLatin1(name));
    }
  }
  const QString name = QFileInfo(path).fileName();
  status_.show(leftOut.isEmpty() ? tr("Settings saved to %1.").arg(name)
                                 : tr("Settings saved to %1 without these: %2.")
                                       .arg(name, leftOut.join(QStringLiteral("; "))));
  return true;
}

void SettingsFiles::open(const QString &path) {
  folder_ = QFileInfo(path).absolutePath();
  const auto loaded = loadSettingsFile(QFile::encodeName(path).toStdString());
  if (const auto *fault = std::get_if<std::string>(&loaded)) {
    status_.show(tr("Settings not opened: %1").arg(qText(*fault)));
    showBeside(window_, tr("Settings not opened"), qText(*fault) + '.');
    return;
  }
  apply(std::get<SettingsRead>(loaded), QFileInfo(path).fileName());
}

void SettingsFiles::apply(const SettingsRead &read, const QString &fileName) {
  std::vector<SettingsProblem> problems = read.problems;
  const OperatorSettings &settings = read.settings;
  // The device first: choosing one stops capture, which frees the rate.
  if (settings.device && *settings.device != capture_.device().name() &&
      !capture_.chooseDeviceNamed(*settings.device)) {
    problems.push_back({0, "device: no input device is named \"" + *settings.device +
                               "\"; capture stays on " + capture_.device().name()});
  }
  for (std::string &line : session_.apply(settings)) {
    problems.push_back({0, std::move(line)});
  }
  if (problems.empty()) {
    status_.show(tr("Settings from %1 applied.").arg(fileName));
    return;
  }
  status_.show(
      tr("Settings from %1 applied in part: %2 not.")
          .arg(fileName)
          .arg(problems.size() == 1 ? tr("one line") : tr("%1 lines").arg(problems.size())));
  showBeside(window_, tr("Settings applied in part"),
             qText(settingsProblemsMessage(fileName.toStdString(), problems)));
}

} // namespace bs
