# Precompiled headers: the Qt, standard and test headers nearly every file of a target includes,
# parsed once for the target instead of once a file. Targets of one kind share one header where
# their flags agree. A file that names what it uses still builds without them (ORVANE_PCH=OFF).
option(ORVANE_PCH "Precompile the headers most files include" ON)

set(ORVANE_PCH_CORE
  <QString> <QStringList> <QByteArray> <QList> <QHash> <QVariant> <QDateTime> <QDir> <QFile> <QFileInfo>
  <QSettings> <QRegularExpression> <QSqlQuery> <algorithm> <functional> <memory> <optional> <vector>)
set(ORVANE_PCH_WIDGETS
  <QApplication> <QWidget> <QDialog> <QDialogButtonBox> <QLabel> <QPushButton> <QToolButton> <QLineEdit>
  <QComboBox> <QCheckBox> <QGroupBox> <QBoxLayout> <QGridLayout> <QPlainTextEdit> <QTableView> <QTreeView>
  <QHeaderView> <QMenu> <QMdiArea> <QMdiSubWindow> <QMessageBox> <QProgressBar> <QTimer>)

# orvane_precompile(TARGET HEADERS...): TARGET precompiles the headers.
# orvane_precompile(TARGET FROM OTHER): TARGET uses OTHER's, which must build with the same flags.
function(orvane_precompile target)
  if(NOT ORVANE_PCH)
    return()
  endif()
  if(ARGV1 STREQUAL "FROM")
    target_precompile_headers(${target} REUSE_FROM ${ARGV2})
  else()
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
