<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>AddressBookPage</name>
    <message>
        <source>Right-click to edit address or label</source>
        <translation>Rechtsklick, um Adresse oder Bezeichnung zu bearbeiten</translation>
    </message>
    <message>
        <source>Create a new address</source>
        <translation>Neue Adresse anlegen</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>&amp;Neu</translation>
    </message>
    <message>
        <source>Copy the currently selected address to the system clipboard</source>
        <translation>Die ausgewählte Adresse in die Zwischenablage kopieren</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Delete the currently selected address from the list</source>
        <translation>Die ausgewählte Adresse aus der Liste entfernen</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>Export the data in the current tab to a file</source>
        <translation>Die Daten der aktuellen Ansicht in eine Datei exportieren</translation>
    </message>
    <message>
        <source>&amp;Export</source>
        <translation>E&amp;xportieren</translation>
    </message>
    <message>
        <source>C&amp;lose</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Choose the address to send coins to</source>
        <translation>Die Adresse auswählen, an die überwiesen werden soll</translation>
    </message>
    <message>
        <source>Choose the address to receive coins with</source>
        <translation>Die Adresse auswählen, über die empfangen werden soll</translation>
    </message>
    <message>
        <source>C&amp;hoose</source>
        <translation>&amp;Auswählen</translation>
    </message>
    <message>
        <source>Sending addresses</source>
        <translation>Zahlungsadressen</translation>
    </message>
    <message>
        <source>Receiving addresses</source>
        <translation>Empfangsadressen</translation>
    </message>
    <message>
        <source>These are your Yeltcoin addresses for sending payments. Always check the amount and the receiving address before sending coins.</source>
        <translation>Dies sind Ihre Yeltcoin-Adressen für Überweisungen. Prüfen Sie vor jeder Überweisung den Betrag und die Empfangsadresse.</translation>
    </message>
    <message>
        <source>These are your Yeltcoin addresses for receiving payments. It is recommended to use a new receiving address for each transaction.</source>
        <translation>Dies sind Ihre Yeltcoin-Adressen für den Empfang von Zahlungen. Es empfiehlt sich, für jede Transaktion eine neue Empfangsadresse zu verwenden.</translation>
    </message>
    <message>
        <source>&amp;Copy Address</source>
        <translation>&amp;Adresse kopieren</translation>
    </message>
    <message>
        <source>Copy &amp;Label</source>
        <translation>&amp;Bezeichnung kopieren</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>Export Address List</source>
        <translation>Adressliste exportieren</translation>
    </message>
    <message>
        <source>Comma separated file (*.csv)</source>
        <translation>Kommagetrennte Datei (*.csv)</translation>
    </message>
    <message>
        <source>Exporting Failed</source>
        <translation>Exportieren fehlgeschlagen</translation>
    </message>
    <message>
        <source>There was an error trying to save the address list to %1. Please try again.</source>
        <translation>Beim Speichern der Adressliste nach %1 ist ein Fehler aufgetreten. Bitte versuchen Sie es erneut.</translation>
    </message>
</context>
<context>
    <name>AddressTableModel</name>
    <message>
        <source>Label</source>
        <translation>Bezeichnung</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>(no label)</source>
        <translation>(keine Bezeichnung)</translation>
    </message>
</context>
<context>
    <name>AskPassphraseDialog</name>
    <message>
        <source>Passphrase Dialog</source>
        <translation>Passphrasendialog</translation>
    </message>
    <message>
        <source>Enter passphrase</source>
        <translation>Passphrase eingeben</translation>
    </message>
    <message>
        <source>New passphrase</source>
        <translation>Neue Passphrase</translation>
    </message>
    <message>
        <source>Repeat new passphrase</source>
        <translation>Neue Passphrase wiederholen</translation>
    </message>
    <message>
        <source>Show password</source>
        <translation>Passwort anzeigen</translation>
    </message>
    <message>
        <source>Enter the new passphrase to the wallet.&lt;br/&gt;Please use a passphrase of &lt;b&gt;ten or more random characters&lt;/b&gt;, or &lt;b&gt;eight or more words&lt;/b&gt;.</source>
        <translation>Geben Sie die neue Passphrase der Wallet ein.&lt;br/&gt;Bitte verwenden Sie eine Passphrase aus &lt;b&gt;zehn oder mehr zufälligen Zeichen&lt;/b&gt; oder &lt;b&gt;acht oder mehr Wörtern&lt;/b&gt;.</translation>
    </message>
    <message>
        <source>Encrypt wallet</source>
        <translation>Wallet verschlüsseln</translation>
    </message>
    <message>
        <source>This operation needs your wallet passphrase to unlock the wallet.</source>
        <translation>Dieser Vorgang benötigt Ihre Passphrase, um die Wallet zu entsperren.</translation>
    </message>
    <message>
        <source>Unlock wallet</source>
        <translation>Wallet entsperren</translation>
    </message>
    <message>
        <source>Enter the old passphrase and new passphrase to the wallet.</source>
        <translation>Geben Sie die alte und die neue Passphrase der Wallet ein.</translation>
    </message>
    <message>
        <source>Change passphrase</source>
        <translation>Passphrase ändern</translation>
    </message>
    <message>
        <source>This operation needs your wallet passphrase to decrypt the wallet.</source>
        <translation>Dieser Vorgang benötigt Ihre Passphrase, um die Wallet zu entschlüsseln.</translation>
    </message>
    <message>
        <source>Decrypt wallet</source>
        <translation>Wallet entschlüsseln</translation>
    </message>
    <message>
        <source>Confirm wallet encryption</source>
        <translation>Verschlüsselung der Wallet bestätigen</translation>
    </message>
    <message>
        <source>Warning: If you encrypt your wallet and lose your passphrase, you will &lt;b&gt;LOSE ALL OF YOUR YELTCOINS&lt;/b&gt;!</source>
        <translation>Warnung: Wenn Sie Ihre Wallet verschlüsseln und Ihre Passphrase verlieren, werden Sie &lt;b&gt;ALLE IHRE YELTCOINS VERLIEREN&lt;/b&gt;!</translation>
    </message>
    <message>
        <source>Are you sure you wish to encrypt your wallet?</source>
        <translation>Wollen Sie Ihre Wallet wirklich verschlüsseln?</translation>
    </message>
    <message>
        <source>Wallet encryption failed</source>
        <translation>Verschlüsselung der Wallet fehlgeschlagen</translation>
    </message>
    <message>
        <source>The supplied passphrases do not match.</source>
        <translation>Die eingegebenen Passphrasen stimmen nicht überein.</translation>
    </message>
    <message>
        <source>Wallet encrypted</source>
        <translation>Wallet verschlüsselt</translation>
    </message>
    <message>
        <source>%1 will close now to finish the encryption process. Remember that encrypting your wallet cannot fully protect your yeltcoins from being stolen by malware infecting your computer.</source>
        <translation>%1 wird jetzt beendet, um die Verschlüsselung abzuschließen. Bedenken Sie, dass eine verschlüsselte Wallet Ihre Yeltcoins nicht vollständig vor Diebstahl durch Schadsoftware auf Ihrem Computer schützen kann.</translation>
    </message>
    <message>
        <source>Yeltcoin Core</source>
        <translation>Yeltcoin Core</translation>
    </message>
    <message>
        <source>IMPORTANT: Any previous backups you have made of your wallet file should be replaced with the newly generated, encrypted wallet file. For security reasons, previous backups of the unencrypted wallet file will become useless as soon as you start using the new, encrypted wallet.</source>
        <translation>WICHTIG: Alle früheren Sicherungen Ihrer Wallet-Datei sollten durch die neu erzeugte, verschlüsselte Wallet-Datei ersetzt werden. Aus Sicherheitsgründen werden frühere Sicherungen der unverschlüsselten Wallet-Datei unbrauchbar, sobald Sie die neue, verschlüsselte Wallet verwenden.</translation>
    </message>
    <message>
        <source>Wallet encryption failed due to an internal error. Your wallet was not encrypted.</source>
        <translation>Die Verschlüsselung der Wallet ist wegen eines internen Fehlers fehlgeschlagen. Ihre Wallet wurde nicht verschlüsselt.</translation>
    </message>
    <message>
        <source>Wallet unlock failed</source>
        <translation>Entsperren der Wallet fehlgeschlagen</translation>
    </message>
    <message>
        <source>The passphrase entered for the wallet decryption was incorrect.</source>
        <translation>Die zur Entschlüsselung der Wallet eingegebene Passphrase ist falsch.</translation>
    </message>
    <message>
        <source>Wallet decryption failed</source>
        <translation>Entschlüsselung der Wallet fehlgeschlagen</translation>
    </message>
    <message>
        <source>Decrypting an encrypted wallet is not supported.</source>
        <translation>Eine verschlüsselte Wallet lässt sich nicht wieder entschlüsseln.</translation>
    </message>
    <message>
        <source>Wallet passphrase was successfully changed.</source>
        <translation>Die Passphrase der Wallet wurde erfolgreich geändert.</translation>
    </message>
    <message>
        <source>Warning: The Caps Lock key is on!</source>
        <translation>Warnung: Die Feststelltaste ist aktiviert!</translation>
    </message>
</context>
<context>
    <name>BanTableModel</name>
    <message>
        <source>IP/Netmask</source>
        <translation>IP/Netzmaske</translation>
    </message>
    <message>
        <source>Banned Until</source>
        <translation>Gesperrt bis</translation>
    </message>
</context>
<context>
    <name>CoinControlDialog</name>
    <message>
        <source>Coin Selection</source>
        <translation>Münzauswahl</translation>
    </message>
    <message>
        <source>Quantity:</source>
        <translation>Anzahl:</translation>
    </message>
    <message>
        <source>Bytes:</source>
        <translation>Byte:</translation>
    </message>
    <message>
        <source>Amount:</source>
        <translation>Betrag:</translation>
    </message>
    <message>
        <source>Dust:</source>
        <translation>Staub:</translation>
    </message>
    <message>
        <source>Fee:</source>
        <translation>Gebühr:</translation>
    </message>
    <message>
        <source>After Fee:</source>
        <translation>Abzüglich Gebühr:</translation>
    </message>
    <message>
        <source>Change:</source>
        <translation>Wechselgeld:</translation>
    </message>
    <message>
        <source>(un)select all</source>
        <translation>Alles (de)selektieren</translation>
    </message>
    <message>
        <source>Tree mode</source>
        <translation>Baumansicht</translation>
    </message>
    <message>
        <source>List mode</source>
        <translation>Listenansicht</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>Betrag</translation>
    </message>
    <message>
        <source>Received with label</source>
        <translation>Empfangen mit Bezeichnung</translation>
    </message>
    <message>
        <source>Received with address</source>
        <translation>Empfangen über Adresse</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Confirmations</source>
        <translation>Bestätigungen</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>Bestätigt</translation>
    </message>
    <message>
        <source>Copy address</source>
        <translation>Adresse kopieren</translation>
    </message>
    <message>
        <source>Copy label</source>
        <translation>Bezeichnung kopieren</translation>
    </message>
    <message>
        <source>Copy amount</source>
        <translation>Betrag kopieren</translation>
    </message>
    <message>
        <source>Copy transaction ID</source>
        <translation>Transaktions-ID kopieren</translation>
    </message>
    <message>
        <source>Lock unspent</source>
        <translation>Nicht ausgegebenen Betrag sperren</translation>
    </message>
    <message>
        <source>Unlock unspent</source>
        <translation>Nicht ausgegebenen Betrag entsperren</translation>
    </message>
    <message>
        <source>Copy quantity</source>
        <translation>Anzahl kopieren</translation>
    </message>
    <message>
        <source>Copy fee</source>
        <translation>Gebühr kopieren</translation>
    </message>
    <message>
        <source>Copy after fee</source>
        <translation>Abzüglich Gebühr kopieren</translation>
    </message>
    <message>
        <source>Copy bytes</source>
        <translation>Byte kopieren</translation>
    </message>
    <message>
        <source>Copy dust</source>
        <translation>Staub kopieren</translation>
    </message>
    <message>
        <source>Copy change</source>
        <translation>Wechselgeld kopieren</translation>
    </message>
    <message>
        <source>(%1 locked)</source>
        <translation>(%1 gesperrt)</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>ja</translation>
    </message>
    <message>
        <source>no</source>
        <translation>nein</translation>
    </message>
    <message>
        <source>Can vary +/- %1 pennik(s) per input.</source>
        <translation>Kann um +/- %1 Pennik je Eingabe abweichen.</translation>
    </message>
    <message>
        <source>This label turns red if any recipient receives an amount smaller than the current dust threshold.</source>
        <translation>Diese Bezeichnung wird rot, wenn ein Empfänger einen Betrag unter der aktuellen Staubgrenze erhält.</translation>
    </message>
    <message>
        <source>(no label)</source>
        <translation>(keine Bezeichnung)</translation>
    </message>
    <message>
        <source>(change)</source>
        <translation>(Wechselgeld)</translation>
    </message>
    <message>
        <source>change from %1 (%2)</source>
        <translation>Wechselgeld von %1 (%2)</translation>
    </message>
</context>
<context>
    <name>CorvynGUI</name>
    <message>
        <source>A fatal error occurred. Yeltcoin can no longer continue safely and will quit.</source>
        <translation>Ein schwerwiegender Fehler ist aufgetreten. Yeltcoin kann nicht mehr sicher fortfahren und wird beendet.</translation>
    </message>
    <message>
        <source>Y.ELT Wallet &amp; NetDB</source>
        <translation>Y.ELT Wallet &amp; NetDB</translation>
    </message>
    <message>
        <source>Wallet</source>
        <translation>Wallet</translation>
    </message>
    <message>
        <source>Node</source>
        <translation>Knoten</translation>
    </message>
    <message>
        <source>Yeltcoin Core</source>
        <translation>Yeltcoin Core</translation>
    </message>
    <message>
        <source>&amp;Overview</source>
        <translation>&amp;Übersicht</translation>
    </message>
    <message>
        <source>Show general overview of wallet</source>
        <translation>Allgemeine Übersicht der Wallet anzeigen</translation>
    </message>
    <message>
        <source>&amp;Send</source>
        <translation>Über&amp;weisen</translation>
    </message>
    <message>
        <source>Send coins to a Yeltcoin address</source>
        <translation>Yeltcoins an eine Yeltcoin-Adresse überweisen</translation>
    </message>
    <message>
        <source>&amp;Receive</source>
        <translation>&amp;Empfangen</translation>
    </message>
    <message>
        <source>Request payments (generates QR codes and yeltcoin: URIs)</source>
        <translation>Zahlungen anfordern (erzeugt QR-Codes und &quot;yeltcoin:&quot;-URIs)</translation>
    </message>
    <message>
        <source>&amp;Transactions</source>
        <translation>&amp;Transaktionen</translation>
    </message>
    <message>
        <source>Browse transaction history</source>
        <translation>Transaktionsverlauf durchsehen</translation>
    </message>
    <message>
        <source>&amp;Y.ELT</source>
        <translation>&amp;Y.ELT</translation>
    </message>
    <message>
        <source>Y.ELT related operations</source>
        <translation>Vorgänge rund um Y.ELT</translation>
    </message>
    <message>
        <source>OVC related operations</source>
        <translation>Vorgänge rund um OVC</translation>
    </message>
    <message>
        <source>OVR related operations</source>
        <translation>Vorgänge rund um OVR</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Quit application</source>
        <translation>Anwendung beenden</translation>
    </message>
    <message>
        <source>&amp;About %1</source>
        <translation>&amp;Über %1</translation>
    </message>
    <message>
        <source>Show information about %1</source>
        <translation>Informationen über %1 anzeigen</translation>
    </message>
    <message>
        <source>About &amp;Qt</source>
        <translation>Über &amp;Qt</translation>
    </message>
    <message>
        <source>Show information about Qt</source>
        <translation>Informationen über Qt anzeigen</translation>
    </message>
    <message>
        <source>&amp;Options...</source>
        <translation>&amp;Konfiguration...</translation>
    </message>
    <message>
        <source>Modify configuration options for %1</source>
        <translation>Die Konfiguration von %1 bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Show / Hide</source>
        <translation>&amp;Anzeigen / Verstecken</translation>
    </message>
    <message>
        <source>Show or hide the main Window</source>
        <translation>Das Hauptfenster anzeigen oder verstecken</translation>
    </message>
    <message>
        <source>&amp;Encrypt Wallet...</source>
        <translation>Wallet &amp;verschlüsseln...</translation>
    </message>
    <message>
        <source>Encrypt the private keys that belong to your wallet</source>
        <translation>Die privaten Schlüssel Ihrer Wallet verschlüsseln</translation>
    </message>
    <message>
        <source>&amp;Backup Wallet...</source>
        <translation>Wallet &amp;sichern...</translation>
    </message>
    <message>
        <source>Backup wallet to another location</source>
        <translation>Eine Sicherungskopie der Wallet an einem anderen Ort erstellen</translation>
    </message>
    <message>
        <source>&amp;Change Passphrase...</source>
        <translation>Passphrase &amp;ändern...</translation>
    </message>
    <message>
        <source>Change the passphrase used for wallet encryption</source>
        <translation>Die Passphrase der Wallet-Verschlüsselung ändern</translation>
    </message>
    <message>
        <source>Sign &amp;message...</source>
        <translation>Nachricht s&amp;ignieren...</translation>
    </message>
    <message>
        <source>Sign messages with your Yeltcoin addresses to prove you own them</source>
        <translation>Nachrichten mit Ihren Yeltcoin-Adressen signieren, um zu beweisen, dass sie Ihnen gehören</translation>
    </message>
    <message>
        <source>&amp;Verify message...</source>
        <translation>Nachricht &amp;verifizieren...</translation>
    </message>
    <message>
        <source>Verify messages to ensure they were signed with specified Yeltcoin addresses</source>
        <translation>Nachrichten verifizieren, um sicherzustellen, dass sie mit den angegebenen Yeltcoin-Adressen signiert wurden</translation>
    </message>
    <message>
        <source>&amp;Debug window</source>
        <translation>&amp;Debug-Fenster</translation>
    </message>
    <message>
        <source>Open debugging and diagnostic console</source>
        <translation>Debugging- und Diagnosekonsole öffnen</translation>
    </message>
    <message>
        <source>&amp;Sending addresses...</source>
        <translation>&amp;Zahlungsadressen...</translation>
    </message>
    <message>
        <source>Show the list of used sending addresses and labels</source>
        <translation>Liste verwendeter Zahlungsadressen und Bezeichnungen anzeigen</translation>
    </message>
    <message>
        <source>&amp;Receiving addresses...</source>
        <translation>&amp;Empfangsadressen...</translation>
    </message>
    <message>
        <source>Show the list of used receiving addresses and labels</source>
        <translation>Liste verwendeter Empfangsadressen und Bezeichnungen anzeigen</translation>
    </message>
    <message>
        <source>Open &amp;URI...</source>
        <translation>&amp;URI öffnen...</translation>
    </message>
    <message>
        <source>Open a yeltcoin: URI or payment request</source>
        <translation>Eine &quot;yeltcoin:&quot;-URI oder Zahlungsanforderung öffnen</translation>
    </message>
    <message>
        <source>&amp;Command-line options</source>
        <translation>&amp;Kommandozeilenoptionen</translation>
    </message>
    <message>
        <source>Show the %1 help message to get a list with possible Yeltcoin command-line options</source>
        <translation>Den %1-Hilfetext mit einer Liste der möglichen Yeltcoin-Kommandozeilenoptionen anzeigen</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Tabs toolbar</source>
        <translation>Registerkartenleiste</translation>
    </message>
    <message>
        <source>%1 client</source>
        <translation>%1 Client</translation>
    </message>
    <message numerus="yes">
        <source>%n active connection(s) to Yeltcoin network</source>
        <translation>
            <numerusform>%n aktive Verbindung zum Yeltcoin-Netzwerk</numerusform>
            <numerusform>%n aktive Verbindungen zum Yeltcoin-Netzwerk</numerusform>
        </translation>
    </message>
    <message>
        <source>Click to disable network activity.</source>
        <translation>Klicken, um die Netzwerkaktivität abzuschalten.</translation>
    </message>
    <message>
        <source>Network activity disabled.</source>
        <translation>Netzwerkaktivität abgeschaltet.</translation>
    </message>
    <message>
        <source>Click to enable network activity again.</source>
        <translation>Klicken, um die Netzwerkaktivität wieder einzuschalten.</translation>
    </message>
    <message>
        <source>Synchronizing with network...</source>
        <translation>Synchronisiere mit Netzwerk...</translation>
    </message>
    <message>
        <source>Indexing blocks on disk...</source>
        <translation>Indiziere Blöcke auf Datenträger...</translation>
    </message>
    <message>
        <source>Processing blocks on disk...</source>
        <translation>Verarbeite Blöcke auf Datenträger...</translation>
    </message>
    <message>
        <source>Reindexing blocks on disk...</source>
        <translation>Reindiziere Blöcke auf Datenträger...</translation>
    </message>
    <message>
        <source>Connecting to peers...</source>
        <translation>Verbinde mit Gegenstellen...</translation>
    </message>
    <message numerus="yes">
        <source>Processed %n block(s) of transaction history.</source>
        <translation>
            <numerusform>%n Block des Transaktionsverlaufs verarbeitet.</numerusform>
            <numerusform>%n Blöcke des Transaktionsverlaufs verarbeitet.</numerusform>
        </translation>
    </message>
    <message>
        <source>Up to date</source>
        <translation>Auf aktuellem Stand</translation>
    </message>
    <message>
        <source>%1 behind</source>
        <translation>%1 im Rückstand</translation>
    </message>
    <message>
        <source>Catching up...</source>
        <translation>Hole auf...</translation>
    </message>
    <message>
        <source>Last received block was generated %1 ago.</source>
        <translation>Der zuletzt empfangene Block wurde vor %1 erzeugt.</translation>
    </message>
    <message>
        <source>Transactions after this will not yet be visible.</source>
        <translation>Transaktionen danach sind noch nicht sichtbar.</translation>
    </message>
    <message>
        <source>Syncing Headers (%1%)...</source>
        <translation>Synchronisiere Kopfdaten (%1%)...</translation>
    </message>
    <message>
        <source>Wallet is &lt;b&gt;encrypted&lt;/b&gt; and currently &lt;b&gt;locked&lt;/b&gt;</source>
        <translation>Wallet ist &lt;b&gt;verschlüsselt&lt;/b&gt; und aktuell &lt;b&gt;gesperrt&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Wallet is &lt;b&gt;encrypted&lt;/b&gt; and currently &lt;b&gt;unlocked&lt;/b&gt;</source>
        <translation>Wallet ist &lt;b&gt;verschlüsselt&lt;/b&gt; und aktuell &lt;b&gt;entsperrt&lt;/b&gt;</translation>
    </message>
    <message>
        <source>HD key generation is &lt;b&gt;enabled&lt;/b&gt;</source>
        <translation>HD-Schlüsselerzeugung ist &lt;b&gt;aktiviert&lt;/b&gt;</translation>
    </message>
    <message>
        <source>HD key generation is &lt;b&gt;disabled&lt;/b&gt;</source>
        <translation>HD-Schlüsselerzeugung ist &lt;b&gt;deaktiviert&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Yeltcoin</source>
        <translation>Yeltcoin</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Date: %1
</source>
        <translation>Datum: %1
</translation>
    </message>
    <message>
        <source>Amount: %1
</source>
        <translation>Betrag: %1
</translation>
    </message>
    <message>
        <source>Type: %1
</source>
        <translation>Typ: %1
</translation>
    </message>
    <message>
        <source>Label: %1
</source>
        <translation>Bezeichnung: %1
</translation>
    </message>
    <message>
        <source>Address: %1
</source>
        <translation>Adresse: %1
</translation>
    </message>
    <message>
        <source>Sent transaction</source>
        <translation>Gesendete Transaktion</translation>
    </message>
    <message>
        <source>Incoming transaction</source>
        <translation>Eingehende Transaktion</translation>
    </message>
</context>
<context>
    <name>EditAddressDialog</name>
    <message>
        <source>Edit Address</source>
        <translation>Adresse bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Label</source>
        <translation>&amp;Bezeichnung</translation>
    </message>
    <message>
        <source>The label associated with this address list entry</source>
        <translation>Die Bezeichnung dieses Eintrags der Adressliste</translation>
    </message>
    <message>
        <source>&amp;Address</source>
        <translation>&amp;Adresse</translation>
    </message>
    <message>
        <source>The address associated with this address list entry. This can only be modified for sending addresses.</source>
        <translation>Die Adresse dieses Eintrags der Adressliste. Sie kann nur bei Zahlungsadressen geändert werden.</translation>
    </message>
    <message>
        <source>New receiving address</source>
        <translation>Neue Empfangsadresse</translation>
    </message>
    <message>
        <source>New sending address</source>
        <translation>Neue Zahlungsadresse</translation>
    </message>
    <message>
        <source>Edit receiving address</source>
        <translation>Empfangsadresse bearbeiten</translation>
    </message>
    <message>
        <source>Edit sending address</source>
        <translation>Zahlungsadresse bearbeiten</translation>
    </message>
    <message>
        <source>The entered address &quot;%1&quot; is not a valid Yeltcoin address.</source>
        <translation>Die eingegebene Adresse &quot;%1&quot; ist keine gültige Yeltcoin-Adresse.</translation>
    </message>
    <message>
        <source>The entered address &quot;%1&quot; is already in the address book.</source>
        <translation>Die eingegebene Adresse &quot;%1&quot; steht bereits im Adressbuch.</translation>
    </message>
    <message>
        <source>Could not unlock wallet.</source>
        <translation>Wallet konnte nicht entsperrt werden.</translation>
    </message>
    <message>
        <source>New key generation failed.</source>
        <translation>Erzeugung eines neuen Schlüssels fehlgeschlagen.</translation>
    </message>
</context>
<context>
    <name>FreespaceChecker</name>
    <message>
        <source>A new data directory will be created.</source>
        <translation>Es wird ein neues Datenverzeichnis angelegt.</translation>
    </message>
    <message>
        <source>name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Directory already exists. Add %1 if you intend to create a new directory here.</source>
        <translation>Verzeichnis existiert bereits. Fügen Sie %1 an, wenn Sie hier ein neues Verzeichnis anlegen möchten.</translation>
    </message>
    <message>
        <source>Path already exists, and is not a directory.</source>
        <translation>Pfad existiert bereits und ist kein Verzeichnis.</translation>
    </message>
    <message>
        <source>Cannot create data directory here.</source>
        <translation>Datenverzeichnis kann hier nicht angelegt werden.</translation>
    </message>
</context>
<context>
    <name>HelpMessageDialog</name>
    <message>
        <source>Yeltcoin Core</source>
        <translation>Yeltcoin Core</translation>
    </message>
    <message>
        <source>version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>(%1-bit)</source>
        <translation>(%1-Bit)</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>Command-line options</source>
        <translation>Kommandozeilenoptionen</translation>
    </message>
    <message>
        <source>Usage:</source>
        <translation>Benutzung:</translation>
    </message>
    <message>
        <source>command-line options</source>
        <translation>Kommandozeilenoptionen</translation>
    </message>
    <message>
        <source>UI Options:</source>
        <translation>Optionen der Benutzeroberfläche:</translation>
    </message>
    <message>
        <source>Choose data directory on startup (default: %u)</source>
        <translation>Datenverzeichnis beim Start auswählen (Standard: %u)</translation>
    </message>
    <message>
        <source>Set language, for example &quot;de_DE&quot; (default: system locale)</source>
        <translation>Sprache festlegen, z.B. &quot;de_DE&quot; (Standard: Systemsprache)</translation>
    </message>
    <message>
        <source>Start minimized</source>
        <translation>Minimiert starten</translation>
    </message>
    <message>
        <source>Set SSL root certificates for payment request (default: -system-)</source>
        <translation>SSL-Wurzelzertifikate für Zahlungsanforderungen festlegen (Standard: -system-)</translation>
    </message>
    <message>
        <source>Show splash screen on startup (default: %u)</source>
        <translation>Startbildschirm beim Start anzeigen (Standard: %u)</translation>
    </message>
    <message>
        <source>Reset all settings changed in the GUI</source>
        <translation>Alle in der Oberfläche geänderten Einstellungen zurücksetzen</translation>
    </message>
</context>
<context>
    <name>Intro</name>
    <message>
        <source>Welcome</source>
        <translation>Willkommen</translation>
    </message>
    <message>
        <source>Welcome to %1.</source>
        <translation>Willkommen bei %1.</translation>
    </message>
    <message>
        <source>As this is the first time the program is launched, you can choose where %1 will store its data.</source>
        <translation>Da Sie das Programm zum ersten Mal starten, können Sie wählen, wo %1 seine Daten ablegt.</translation>
    </message>
    <message>
        <source>Use the default data directory</source>
        <translation>Standard-Datenverzeichnis verwenden</translation>
    </message>
    <message>
        <source>Use a custom data directory:</source>
        <translation>Ein benutzerdefiniertes Datenverzeichnis verwenden:</translation>
    </message>
    <message>
        <source>When you click OK, %1 will begin to download and process the full %4 block chain (%2GB) starting with the earliest transactions in %3 when %4 initially launched.</source>
        <translation>Wenn Sie auf OK klicken, beginnt %1, die gesamte %4-Blockkette (%2 GB) herunterzuladen und zu verarbeiten, beginnend mit den frühesten Transaktionen aus %3, als %4 startete.</translation>
    </message>
    <message>
        <source>This initial synchronisation is very demanding, and may expose hardware problems with your computer that had previously gone unnoticed. Each time you run %1, it will continue downloading where it left off.</source>
        <translation>Diese erste Synchronisation ist sehr aufwendig und kann Hardwareprobleme Ihres Computers zum Vorschein bringen, die bisher unbemerkt geblieben sind. Bei jedem Start setzt %1 den Download dort fort, wo er aufgehört hat.</translation>
    </message>
    <message>
        <source>If you have chosen to limit block chain storage (pruning), the historical data must still be downloaded and processed, but will be deleted afterward to keep your disk usage low.</source>
        <translation>Wenn Sie den Speicherplatz der Blockkette begrenzen (Kürzung), müssen die historischen Daten dennoch heruntergeladen und verarbeitet werden, werden danach aber gelöscht, damit der Platzbedarf gering bleibt.</translation>
    </message>
    <message>
        <source>Yeltcoin Core</source>
        <translation>Yeltcoin Core</translation>
    </message>
    <message>
        <source>Yeltcoin</source>
        <translation>Yeltcoin</translation>
    </message>
    <message>
        <source>At least %1 GB of data will be stored in this directory, and it will grow over time.</source>
        <translation>Mindestens %1 GB an Daten werden in diesem Verzeichnis gespeichert, und es wird mit der Zeit wachsen.</translation>
    </message>
    <message>
        <source>Approximately %1 GB of data will be stored in this directory.</source>
        <translation>Etwa %1 GB an Daten werden in diesem Verzeichnis gespeichert.</translation>
    </message>
    <message>
        <source>%1 will download and store a copy of the Yeltcoin block chain.</source>
        <translation>%1 wird eine Kopie der Yeltcoin-Blockkette herunterladen und speichern.</translation>
    </message>
    <message>
        <source>The wallet will also be stored in this directory.</source>
        <translation>Die Wallet wird ebenfalls in diesem Verzeichnis gespeichert.</translation>
    </message>
    <message>
        <source>Error: Specified data directory &quot;%1&quot; cannot be created.</source>
        <translation>Fehler: Angegebenes Datenverzeichnis &quot;%1&quot; kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message numerus="yes">
        <source>%n GB of free space available</source>
        <translation>
            <numerusform>%n GB freier Speicherplatz verfügbar</numerusform>
            <numerusform>%n GB freier Speicherplatz verfügbar</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>(of %n GB needed)</source>
        <translation>
            <numerusform>(von %n GB benötigt)</numerusform>
            <numerusform>(von %n GB benötigt)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>KvPageCore</name>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Copy OVC Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy OVC ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>OVC Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OVC ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Block</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy Virtual IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Virtual IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy OVR Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy OVR ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OVR Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OVR ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy Rendezvous Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rendezvous Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it&apos;s not a %1 node!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It&apos;s not a Yelt node!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key too long.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Value too long.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot add/edit node. Make sure you own this yelt.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Insufficient funds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown error.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Namespace too long &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>My OVCs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>My OVRs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OVC List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OVR List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The bookmark file &quot;%1&quot; could not be written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete the address &quot;%1&quot;?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid namespace &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key not found: &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot remove node. Make sure you own this yelt.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot remove OVC. Make sure you own this OVC.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot remove OVR. Make sure you own this OVR.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ModalOverlay</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Recent transactions may not yet be visible, and therefore your wallet&apos;s balance might be incorrect. This information will be correct once your wallet has finished synchronizing with the yeltcoin network, as detailed below.</source>
        <translation>Neueste Transaktionen sind möglicherweise noch nicht sichtbar, daher kann der Kontostand Ihrer Wallet falsch sein. Er stimmt, sobald Ihre Wallet mit dem Yeltcoin-Netzwerk synchronisiert ist, wie unten beschrieben.</translation>
    </message>
    <message>
        <source>Attempting to spend yeltcoins that are affected by not-yet-displayed transactions will not be accepted by the network.</source>
        <translation>Versuche, Yeltcoins auszugeben, die von noch nicht angezeigten Transaktionen betroffen sind, nimmt das Netzwerk nicht an.</translation>
    </message>
    <message>
        <source>Number of blocks left</source>
        <translation>Anzahl verbleibender Blöcke</translation>
    </message>
    <message>
        <source>Unknown...</source>
        <translation>Unbekannt...</translation>
    </message>
    <message>
        <source>Last block time</source>
        <translation>Zeit des letzten Blocks</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Progress increase per hour</source>
        <translation>Fortschritt pro Stunde</translation>
    </message>
    <message>
        <source>calculating...</source>
        <translation>berechne...</translation>
    </message>
    <message>
        <source>Estimated time left until synced</source>
        <translation>Geschätzte Zeit bis zur Synchronisation</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ausblenden</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>Unknown. Syncing Headers (%1)...</source>
        <translation>Unbekannt. Synchronisiere Kopfdaten (%1)...</translation>
    </message>
</context>
<context>
    <name>OVCDialog</name>
    <message>
        <source>Use this form to perform OVC operations.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The YELT ID with a prefix &quot;N&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;OVC ID:&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmark this YELT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show content of the YELT.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Create a new YELT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Create OVC</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>List my YELTs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;My OVCs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show YELT List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;OVC List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Content of YELT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OVC</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OVR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the selected request (does the same as double clicking an entry)</source>
        <translation>Die ausgewählte Anforderung anzeigen (wie ein Doppelklick auf einen Eintrag)</translation>
    </message>
    <message>
        <source>Remove the selected entries from the list</source>
        <translation>Die ausgewählten Einträge aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Add new node</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Resource</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OVRDialog</name>
    <message>
        <source>Use this form to perform OVR operations.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The YELT ID with a prefix &quot;N&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;OVR ID:&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmark this YELT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show content of the YELT.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Create a new YELT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Create OVR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>List my YELTs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;My OVRs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show YELT List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;OVR List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Content of YELT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the selected request (does the same as double clicking an entry)</source>
        <translation>Die ausgewählte Anforderung anzeigen (wie ein Doppelklick auf einen Eintrag)</translation>
    </message>
    <message>
        <source>Remove the selected entries from the list</source>
        <translation>Die ausgewählten Einträge aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Add new node</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Resource</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OpenURIDialog</name>
    <message>
        <source>Open URI</source>
        <translation>URI öffnen</translation>
    </message>
    <message>
        <source>Open payment request from URI or file</source>
        <translation>Zahlungsanforderung aus URI oder Datei öffnen</translation>
    </message>
    <message>
        <source>URI:</source>
        <translation>URI:</translation>
    </message>
    <message>
        <source>Select payment request file</source>
        <translation>Datei mit Zahlungsanforderung auswählen</translation>
    </message>
    <message>
        <source>Select payment request file to open</source>
        <translation>Zu öffnende Datei mit Zahlungsanforderung auswählen</translation>
    </message>
</context>
<context>
    <name>OptionsDialog</name>
    <message>
        <source>Options</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <source>&amp;Main</source>
        <translation>&amp;Allgemein</translation>
    </message>
    <message>
        <source>Automatically start %1 after logging in to the system.</source>
        <translation>%1 nach der Anmeldung am System automatisch starten.</translation>
    </message>
    <message>
        <source>&amp;Start %1 on system login</source>
        <translation>&amp;Starte %1 nach Systemanmeldung</translation>
    </message>
    <message>
        <source>Size of &amp;database cache</source>
        <translation>Größe des &amp;Datenbankpuffers</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>Number of script &amp;verification threads</source>
        <translation>Anzahl an Skript-&amp;Verifizierungs-Threads</translation>
    </message>
    <message>
        <source>(0 = auto, &lt;0 = leave that many cores free)</source>
        <translation>(0 = automatisch, &lt;0 = so viele Kerne frei lassen)</translation>
    </message>
    <message>
        <source>W&amp;allet</source>
        <translation>W&amp;allet</translation>
    </message>
    <message>
        <source>Expert</source>
        <translation>Experten-Optionen</translation>
    </message>
    <message>
        <source>Whether to show coin control features or not.</source>
        <translation>Ob die Funktionen der Coin-Control angezeigt werden.</translation>
    </message>
    <message>
        <source>Enable coin &amp;control features</source>
        <translation>&amp;Coin-Control-Funktionen aktivieren</translation>
    </message>
    <message>
        <source>If you disable the spending of unconfirmed change, the change from a transaction cannot be used until that transaction has at least one confirmation. This also affects how your balance is computed.</source>
        <translation>Wenn Sie das Ausgeben von unbestätigtem Wechselgeld abschalten, kann das Wechselgeld einer Transaktion erst verwendet werden, wenn die Transaktion mindestens eine Bestätigung erhalten hat. Dies wirkt sich auch darauf aus, wie Ihr Kontostand berechnet wird.</translation>
    </message>
    <message>
        <source>&amp;Spend unconfirmed change</source>
        <translation>&amp;Unbestätigtes Wechselgeld darf ausgegeben werden</translation>
    </message>
    <message>
        <source>&amp;Network</source>
        <translation>&amp;Netzwerk</translation>
    </message>
    <message>
        <source>Automatically open the Yeltcoin client port on the router. This only works when your router supports UPnP and it is enabled.</source>
        <translation>Den Yeltcoin-Clientport automatisch im Router öffnen. Dies funktioniert nur, wenn Ihr Router UPnP unterstützt und es aktiviert ist.</translation>
    </message>
    <message>
        <source>Map port using &amp;UPnP</source>
        <translation>Portweiterleitung via &amp;UPnP</translation>
    </message>
    <message>
        <source>Accept connections from outside.</source>
        <translation>Verbindungen von außen annehmen.</translation>
    </message>
    <message>
        <source>Allow incomin&amp;g connections</source>
        <translation>Eingehende &amp;Verbindungen erlauben</translation>
    </message>
    <message>
        <source>Connect to the Yeltcoin network through a SOCKS5 proxy.</source>
        <translation>Über einen SOCKS5-Proxy mit dem Yeltcoin-Netzwerk verbinden.</translation>
    </message>
    <message>
        <source>&amp;Connect through SOCKS5 proxy (default proxy):</source>
        <translation>Über einen SOCKS5-Proxy &amp;verbinden (Standardproxy):</translation>
    </message>
    <message>
        <source>Proxy &amp;IP:</source>
        <translation>Proxy-&amp;IP:</translation>
    </message>
    <message>
        <source>IP address of the proxy (e.g. IPv4: 127.0.0.1 / IPv6: ::1)</source>
        <translation>IP-Adresse des Proxys (z.B. IPv4: 127.0.0.1 / IPv6: ::1)</translation>
    </message>
    <message>
        <source>&amp;Port:</source>
        <translation>&amp;Port:</translation>
    </message>
    <message>
        <source>Port of the proxy (e.g. 9050)</source>
        <translation>Port des Proxys (z.B. 9050)</translation>
    </message>
    <message>
        <source>Used for reaching peers via:</source>
        <translation>Benutzt, um Gegenstellen zu erreichen über:</translation>
    </message>
    <message>
        <source>Shows if the supplied default SOCKS5 proxy is used to reach peers via this network type.</source>
        <translation>Zeigt an, ob der angegebene Standard-SOCKS5-Proxy verwendet wird, um Gegenstellen über diesen Netzwerktyp zu erreichen.</translation>
    </message>
    <message>
        <source>IPv4</source>
        <translation>IPv4</translation>
    </message>
    <message>
        <source>IPv6</source>
        <translation>IPv6</translation>
    </message>
    <message>
        <source>Tor</source>
        <translation>Tor</translation>
    </message>
    <message>
        <source>Connect to the Yeltcoin network through a separate SOCKS5 proxy for Tor hidden services.</source>
        <translation>Über einen eigenen SOCKS5-Proxy für versteckte Tor-Dienste mit dem Yeltcoin-Netzwerk verbinden.</translation>
    </message>
    <message>
        <source>Use separate SOCKS&amp;5 proxy to reach peers via Tor hidden services:</source>
        <translation>Eigenen SOCKS&amp;5-Proxy verwenden, um Gegenstellen über versteckte Tor-Dienste zu erreichen:</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>&amp;Programmfenster</translation>
    </message>
    <message>
        <source>Hide the icon from the system tray.</source>
        <translation>Das Symbol im Infobereich verbergen.</translation>
    </message>
    <message>
        <source>&amp;Hide tray icon</source>
        <translation>Symbol im Infobereich &amp;verbergen</translation>
    </message>
    <message>
        <source>Show only a tray icon after minimizing the window.</source>
        <translation>Nach dem Minimieren nur ein Symbol im Infobereich anzeigen.</translation>
    </message>
    <message>
        <source>&amp;Minimize to the tray instead of the taskbar</source>
        <translation>In den Infobereich anstatt in die Taskleiste &amp;minimieren</translation>
    </message>
    <message>
        <source>Minimize instead of exit the application when the window is closed. When this option is enabled, the application will be closed only after selecting Exit in the menu.</source>
        <translation>Minimiert die Anwendung anstatt sie zu beenden, wenn das Fenster geschlossen wird. Ist diese Option aktiviert, wird die Anwendung erst beendet, wenn im Menü &quot;Beenden&quot; gewählt wird.</translation>
    </message>
    <message>
        <source>M&amp;inimize on close</source>
        <translation>Beim Schließen m&amp;inimieren</translation>
    </message>
    <message>
        <source>&amp;Display</source>
        <translation>An&amp;zeige</translation>
    </message>
    <message>
        <source>User Interface &amp;language:</source>
        <translation>&amp;Sprache der Benutzeroberfläche:</translation>
    </message>
    <message>
        <source>The user interface language can be set here. This setting will take effect after restarting %1.</source>
        <translation>Hier kann die Sprache der Benutzeroberfläche gewählt werden. Die Einstellung wird nach einem Neustart von %1 wirksam.</translation>
    </message>
    <message>
        <source>&amp;Unit to show amounts in:</source>
        <translation>&amp;Einheit der Beträge:</translation>
    </message>
    <message>
        <source>Choose the default subdivision unit to show in the interface and when sending coins.</source>
        <translation>Wählen Sie die Standard-Untereinheit, die in der Benutzeroberfläche und beim Überweisen angezeigt wird.</translation>
    </message>
    <message>
        <source>Third party URLs (e.g. a block explorer) that appear in the transactions tab as context menu items. %s in the URL is replaced by transaction hash. Multiple URLs are separated by vertical bar |.</source>
        <translation>Externe URLs (z.B. ein Block-Explorer), die im Kontextmenü der Transaktionsübersicht erscheinen. %s in der URL wird durch den Transaktionshash ersetzt. Mehrere URLs werden durch einen senkrechten Strich | getrennt.</translation>
    </message>
    <message>
        <source>&amp;Third party transaction URLs</source>
        <translation>&amp;Externe Transaktions-URLs</translation>
    </message>
    <message>
        <source>Active command-line options that override above options:</source>
        <translation>Aktive Kommandozeilenoptionen, die obige Konfiguration überschreiben:</translation>
    </message>
    <message>
        <source>Open the %1 configuration file from the working directory.</source>
        <translation>Die Konfigurationsdatei von %1 aus dem Arbeitsverzeichnis öffnen.</translation>
    </message>
    <message>
        <source>Open Configuration File</source>
        <translation>Konfigurationsdatei öffnen</translation>
    </message>
    <message>
        <source>Reset all client options to default.</source>
        <translation>Alle Einstellungen des Clients auf die Standardwerte zurücksetzen.</translation>
    </message>
    <message>
        <source>&amp;Reset Options</source>
        <translation>Konfiguration &amp;zurücksetzen</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Yeltcoin Core</source>
        <translation>Yeltcoin Core</translation>
    </message>
    <message>
        <source>default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>Confirm options reset</source>
        <translation>Zurücksetzen der Konfiguration bestätigen</translation>
    </message>
    <message>
        <source>Client restart required to activate changes.</source>
        <translation>Zum Aktivieren der Änderungen ist ein Neustart des Clients nötig.</translation>
    </message>
    <message>
        <source>Client will be shut down. Do you want to proceed?</source>
        <translation>Der Client wird beendet. Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>Configuration options</source>
        <translation>Konfigurationsoptionen</translation>
    </message>
    <message>
        <source>The configuration file is used to specify advanced user options which override GUI settings. Additionally, any command-line options will override this configuration file.</source>
        <translation>Die Konfigurationsdatei enthält erweiterte Benutzeroptionen, die die Einstellungen der grafischen Oberfläche überschreiben. Kommandozeilenoptionen überschreiben wiederum diese Konfigurationsdatei.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>The configuration file could not be opened.</source>
        <translation>Die Konfigurationsdatei konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>This change would require a client restart.</source>
        <translation>Diese Änderung würde einen Neustart des Clients erfordern.</translation>
    </message>
    <message>
        <source>The supplied proxy address is invalid.</source>
        <translation>Die angegebene Proxy-Adresse ist ungültig.</translation>
    </message>
</context>
<context>
    <name>OverviewPage</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Balances</source>
        <translation>Kontostände</translation>
    </message>
    <message>
        <source>The displayed information may be out of date. Your wallet automatically synchronizes with the Yeltcoin network after a connection is established, but this process has not completed yet.</source>
        <translation>Die angezeigten Informationen sind möglicherweise nicht mehr aktuell. Ihre Wallet wird automatisch mit dem Yeltcoin-Netzwerk synchronisiert, sobald eine Verbindung besteht, dieser Vorgang ist aber noch nicht abgeschlossen.</translation>
    </message>
    <message>
        <source>Spendable:</source>
        <translation>Verfügbar:</translation>
    </message>
    <message>
        <source>Watch-only:</source>
        <translation>Beobachtet:</translation>
    </message>
    <message>
        <source>Available:</source>
        <translation>Verfügbar:</translation>
    </message>
    <message>
        <source>Your current spendable balance</source>
        <translation>Ihr aktuell verfügbarer Kontostand</translation>
    </message>
    <message>
        <source>Your current balance in watch-only addresses</source>
        <translation>Ihr aktueller Kontostand in nur beobachteten Adressen</translation>
    </message>
    <message>
        <source>Pending:</source>
        <translation>Ausstehend:</translation>
    </message>
    <message>
        <source>Total of transactions that have yet to be confirmed, and do not yet count toward the spendable balance</source>
        <translation>Summe der Transaktionen, die noch nicht bestätigt wurden und noch nicht zum verfügbaren Kontostand zählen</translation>
    </message>
    <message>
        <source>Unconfirmed transactions to watch-only addresses</source>
        <translation>Unbestätigte Transaktionen an nur beobachtete Adressen</translation>
    </message>
    <message>
        <source>Immature:</source>
        <translation>Unreif:</translation>
    </message>
    <message>
        <source>Mined balance that has not yet matured</source>
        <translation>Erarbeiteter Betrag, der noch nicht gereift ist</translation>
    </message>
    <message>
        <source>Mined balance in watch-only addresses that has not yet matured</source>
        <translation>Erarbeiteter Betrag in nur beobachteten Adressen, der noch nicht gereift ist</translation>
    </message>
    <message>
        <source>Total:</source>
        <translation>Gesamtbetrag:</translation>
    </message>
    <message>
        <source>Your current total balance</source>
        <translation>Ihr aktueller Gesamtbetrag</translation>
    </message>
    <message>
        <source>Current total balance in watch-only addresses</source>
        <translation>Aktueller Gesamtbetrag in nur beobachteten Adressen</translation>
    </message>
    <message>
        <source>Recent transactions</source>
        <translation>Letzte Transaktionen</translation>
    </message>
</context>
<context>
    <name>PaymentServer</name>
    <message>
        <source>Payment request error</source>
        <translation>Fehler bei der Zahlungsanforderung</translation>
    </message>
    <message>
        <source>Cannot start yeltcoin: click-to-pay handler</source>
        <translation>Der Handler für &quot;yeltcoin:&quot;-Klickzahlungen kann nicht gestartet werden</translation>
    </message>
    <message>
        <source>URI handling</source>
        <translation>URI-Verarbeitung</translation>
    </message>
    <message>
        <source>URI cannot be parsed! This can be caused by an invalid Yeltcoin address or malformed URI parameters.</source>
        <translation>Die URI kann nicht gelesen werden! Ursache kann eine ungültige Yeltcoin-Adresse oder fehlerhafte URI-Parameter sein.</translation>
    </message>
    <message>
        <source>Invalid payment address %1</source>
        <translation>Ungültige Zahlungsadresse %1</translation>
    </message>
    <message>
        <source>Payment request file handling</source>
        <translation>Verarbeitung der Datei mit Zahlungsanforderung</translation>
    </message>
    <message>
        <source>Payment request file cannot be read! This can be caused by an invalid payment request file.</source>
        <translation>Die Datei mit der Zahlungsanforderung kann nicht gelesen werden! Ursache kann eine ungültige Datei sein.</translation>
    </message>
    <message>
        <source>Payment request fetch URL is invalid: %1</source>
        <translation>Die Abruf-URL der Zahlungsanforderung ist ungültig: %1</translation>
    </message>
    <message>
        <source>Payment request rejected</source>
        <translation>Zahlungsanforderung abgelehnt</translation>
    </message>
    <message>
        <source>Payment request %1 is too large (%2 bytes, allowed %3 bytes).</source>
        <translation>Die Zahlungsanforderung %1 ist zu groß (%2 Byte, erlaubt sind %3 Byte).</translation>
    </message>
    <message>
        <source>Payment request is not initialized.</source>
        <translation>Die Zahlungsanforderung ist nicht initialisiert.</translation>
    </message>
    <message>
        <source>Payment request network doesn&apos;t match client network.</source>
        <translation>Das Netzwerk der Zahlungsanforderung passt nicht zum Netzwerk des Clients.</translation>
    </message>
    <message>
        <source>Payment request expired.</source>
        <translation>Zahlungsanforderung abgelaufen.</translation>
    </message>
    <message>
        <source>Unverified payment requests to custom payment scripts are unsupported.</source>
        <translation>Unverifizierte Zahlungsanforderungen an benutzerdefinierte Zahlungsskripte werden nicht unterstützt.</translation>
    </message>
    <message>
        <source>Invalid payment request.</source>
        <translation>Ungültige Zahlungsanforderung.</translation>
    </message>
    <message>
        <source>Requested payment amount of %1 is too small (considered dust).</source>
        <translation>Der angeforderte Betrag von %1 ist zu klein (gilt als Staub).</translation>
    </message>
    <message>
        <source>Refund from %1</source>
        <translation>Erstattung von %1</translation>
    </message>
    <message>
        <source>Error communicating with %1: %2</source>
        <translation>Fehler bei der Verbindung mit %1: %2</translation>
    </message>
    <message>
        <source>Payment request cannot be parsed!</source>
        <translation>Die Zahlungsanforderung kann nicht gelesen werden!</translation>
    </message>
    <message>
        <source>Bad response from server %1</source>
        <translation>Fehlerhafte Antwort von Server %1</translation>
    </message>
    <message>
        <source>Network request error</source>
        <translation>Fehler bei der Netzwerkanfrage</translation>
    </message>
    <message>
        <source>Payment acknowledged</source>
        <translation>Zahlung bestätigt</translation>
    </message>
</context>
<context>
    <name>PeerTableModel</name>
    <message>
        <source>NodeId</source>
        <translation>Knoten-ID</translation>
    </message>
    <message>
        <source>Node/Service</source>
        <translation>Knoten/Dienst</translation>
    </message>
    <message>
        <source>Ping</source>
        <translation>Ping</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>Gesendet</translation>
    </message>
    <message>
        <source>Received</source>
        <translation>Empfangen</translation>
    </message>
    <message>
        <source>User Agent</source>
        <translation>User-Agent</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Enter a Yeltcoin address (e.g. %1)</source>
        <translation>Yeltcoin-Adresse eingeben (z.B. %1)</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>Betrag</translation>
    </message>
    <message>
        <source>%1 d</source>
        <translation>%1 T</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1 Std</translation>
    </message>
    <message>
        <source>%1 m</source>
        <translation>%1 Min</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message numerus="yes">
        <source>%n second(s)</source>
        <translation>
            <numerusform>%n Sekunde</numerusform>
            <numerusform>%n Sekunden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n minute(s)</source>
        <translation>
            <numerusform>%n Minute</numerusform>
            <numerusform>%n Minuten</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hour(s)</source>
        <translation>
            <numerusform>%n Stunde</numerusform>
            <numerusform>%n Stunden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n day(s)</source>
        <translation>
            <numerusform>%n Tag</numerusform>
            <numerusform>%n Tage</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n week(s)</source>
        <translation>
            <numerusform>%n Woche</numerusform>
            <numerusform>%n Wochen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n year(s)</source>
        <translation>
            <numerusform>%n Jahr</numerusform>
            <numerusform>%n Jahre</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 und %2</translation>
    </message>
    <message>
        <source>%1 B</source>
        <translation>%1 B</translation>
    </message>
    <message>
        <source>%1 KB</source>
        <translation>%1 KB</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>%1 GB</source>
        <translation>%1 GB</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>k.A.</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
</context>
<context>
    <name>QRImageWidget</name>
    <message>
        <source>&amp;Save Image...</source>
        <translation>Grafik &amp;speichern...</translation>
    </message>
    <message>
        <source>&amp;Copy Image</source>
        <translation>Grafik &amp;kopieren</translation>
    </message>
    <message>
        <source>Save QR Code</source>
        <translation>QR-Code speichern</translation>
    </message>
    <message>
        <source>PNG Image (*.png)</source>
        <translation>PNG-Grafik (*.png)</translation>
    </message>
</context>
<context>
    <name>RPCConsole</name>
    <message>
        <source>Debug window</source>
        <translation>Debug-Fenster</translation>
    </message>
    <message>
        <source>&amp;Information</source>
        <translation>&amp;Information</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Client version</source>
        <translation>Client-Version</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>k.A.</translation>
    </message>
    <message>
        <source>User Agent</source>
        <translation>User-Agent</translation>
    </message>
    <message>
        <source>Using BerkeleyDB version</source>
        <translation>Verwendete BerkeleyDB-Version</translation>
    </message>
    <message>
        <source>Datadir</source>
        <translation>Datenverzeichnis</translation>
    </message>
    <message>
        <source>Open Datadir</source>
        <translation>Datenverzeichnis öffnen</translation>
    </message>
    <message>
        <source>Startup time</source>
        <translation>Startzeit</translation>
    </message>
    <message>
        <source>Network</source>
        <translation>Netzwerk</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Number of connections</source>
        <translation>Anzahl der Verbindungen</translation>
    </message>
    <message>
        <source>Block chain</source>
        <translation>Blockkette</translation>
    </message>
    <message>
        <source>Current number of blocks</source>
        <translation>Aktuelle Anzahl der Blöcke</translation>
    </message>
    <message>
        <source>Last block time</source>
        <translation>Zeit des letzten Blocks</translation>
    </message>
    <message>
        <source>Memory Pool</source>
        <translation>Speicher-Pool</translation>
    </message>
    <message>
        <source>Debug log file</source>
        <translation>Debug-Protokolldatei</translation>
    </message>
    <message>
        <source>Open the %1 debug log file from the current data directory. This can take a few seconds for large log files.</source>
        <translation>Die Debug-Protokolldatei von %1 aus dem aktuellen Datenverzeichnis öffnen. Bei großen Protokolldateien kann dies einige Sekunden dauern.</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Öffnen</translation>
    </message>
    <message>
        <source>Current number of transactions</source>
        <translation>Aktuelle Anzahl der Transaktionen</translation>
    </message>
    <message>
        <source>Memory usage</source>
        <translation>Speichernutzung</translation>
    </message>
    <message>
        <source>&amp;Console</source>
        <translation>&amp;Konsole</translation>
    </message>
    <message>
        <source>Decrease font size</source>
        <translation>Schrift verkleinern</translation>
    </message>
    <message>
        <source>Increase font size</source>
        <translation>Schrift vergrößern</translation>
    </message>
    <message>
        <source>Clear console</source>
        <translation>Konsole zurücksetzen</translation>
    </message>
    <message>
        <source>&amp;Network Traffic</source>
        <translation>&amp;Netzwerkverkehr</translation>
    </message>
    <message>
        <source>&amp;Reset</source>
        <translation>&amp;Zurücksetzen</translation>
    </message>
    <message>
        <source>Totals</source>
        <translation>Summen</translation>
    </message>
    <message>
        <source>Received</source>
        <translation>Empfangen</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>Gesendet</translation>
    </message>
    <message>
        <source>&amp;Peers</source>
        <translation>&amp;Gegenstellen</translation>
    </message>
    <message>
        <source>Banned peers</source>
        <translation>Gesperrte Gegenstellen</translation>
    </message>
    <message>
        <source>Select a peer to view detailed information.</source>
        <translation>Wählen Sie eine Gegenstelle aus, um Details anzuzeigen.</translation>
    </message>
    <message>
        <source>Whitelisted</source>
        <translation>Auf der Positivliste</translation>
    </message>
    <message>
        <source>Direction</source>
        <translation>Richtung</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Services</source>
        <translation>Dienste</translation>
    </message>
    <message>
        <source>Starting Block</source>
        <translation>Startblock</translation>
    </message>
    <message>
        <source>Synced Headers</source>
        <translation>Synchronisierte Kopfdaten</translation>
    </message>
    <message>
        <source>Synced Blocks</source>
        <translation>Synchronisierte Blöcke</translation>
    </message>
    <message>
        <source>Ban Score</source>
        <translation>Sperrpunktzahl</translation>
    </message>
    <message>
        <source>Connection Time</source>
        <translation>Verbindungsdauer</translation>
    </message>
    <message>
        <source>Last Send</source>
        <translation>Letzte Übertragung</translation>
    </message>
    <message>
        <source>Last Receive</source>
        <translation>Letzter Empfang</translation>
    </message>
    <message>
        <source>Ping Time</source>
        <translation>Ping-Zeit</translation>
    </message>
    <message>
        <source>The duration of a currently outstanding ping.</source>
        <translation>Die Dauer eines gerade ausstehenden Pings.</translation>
    </message>
    <message>
        <source>Ping Wait</source>
        <translation>Ping-Wartezeit</translation>
    </message>
    <message>
        <source>Min Ping</source>
        <translation>Kleinster Ping</translation>
    </message>
    <message>
        <source>Time Offset</source>
        <translation>Zeitversatz</translation>
    </message>
    <message>
        <source>Yeltcoin Core</source>
        <translation>Yeltcoin Core</translation>
    </message>
    <message>
        <source>&amp;Disconnect</source>
        <translation>&amp;Trennen</translation>
    </message>
    <message>
        <source>1 &amp;hour</source>
        <translation>1 &amp;Stunde</translation>
    </message>
    <message>
        <source>1 &amp;day</source>
        <translation>1 &amp;Tag</translation>
    </message>
    <message>
        <source>1 &amp;week</source>
        <translation>1 &amp;Woche</translation>
    </message>
    <message>
        <source>1 &amp;year</source>
        <translation>1 &amp;Jahr</translation>
    </message>
    <message>
        <source>Ban for</source>
        <translation>Sperren für</translation>
    </message>
    <message>
        <source>&amp;Unban</source>
        <translation>&amp;Entsperren</translation>
    </message>
    <message>
        <source>Welcome to the %1 RPC console.</source>
        <translation>Willkommen in der RPC-Konsole von %1.</translation>
    </message>
    <message>
        <source>Use up and down arrows to navigate history, and %1 to clear screen.</source>
        <translation>Mit den Pfeiltasten nach oben und unten blättern Sie im Verlauf, %1 leert die Anzeige.</translation>
    </message>
    <message>
        <source>Type %1 for an overview of available commands.</source>
        <translation>Geben Sie %1 ein, um eine Übersicht der verfügbaren Befehle zu erhalten.</translation>
    </message>
    <message>
        <source>For more information on using this console type %1.</source>
        <translation>Mehr zur Benutzung dieser Konsole erfahren Sie mit %1.</translation>
    </message>
    <message>
        <source>WARNING: Scammers have been active, telling users to type commands here, stealing their wallet contents. Do not use this console without fully understanding the ramifications of a command.</source>
        <translation>WARNUNG: Betrüger versuchen, Benutzer dazu zu bringen, hier Befehle einzugeben, um den Inhalt ihrer Wallet zu stehlen. Benutzen Sie diese Konsole nicht, ohne die Folgen eines Befehls genau zu verstehen.</translation>
    </message>
    <message>
        <source>In:</source>
        <translation>Eingehend:</translation>
    </message>
    <message>
        <source>Out:</source>
        <translation>Ausgehend:</translation>
    </message>
    <message>
        <source>Network activity disabled</source>
        <translation>Netzwerkaktivität abgeschaltet</translation>
    </message>
    <message>
        <source>(node id: %1)</source>
        <translation>(Knoten-ID: %1)</translation>
    </message>
    <message>
        <source>via %1</source>
        <translation>über %1</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Inbound</source>
        <translation>Eingehend</translation>
    </message>
    <message>
        <source>Outbound</source>
        <translation>Ausgehend</translation>
    </message>
    <message>
        <source>never</source>
        <translation>nie</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
</context>
<context>
    <name>ReceiveCoinsDialog</name>
    <message>
        <source>Use this form to request payments. All fields are &lt;b&gt;optional&lt;/b&gt;.</source>
        <translation>Verwenden Sie dieses Formular, um Zahlungen anzufordern. Alle Felder sind &lt;b&gt;optional&lt;/b&gt;.</translation>
    </message>
    <message>
        <source>An optional label to associate with the new receiving address.</source>
        <translation>Eine optionale Bezeichnung für die neue Empfangsadresse.</translation>
    </message>
    <message>
        <source>&amp;Label:</source>
        <translation>&amp;Bezeichnung:</translation>
    </message>
    <message>
        <source>An optional amount to request. Leave this empty or zero to not request a specific amount.</source>
        <translation>Ein optional angeforderter Betrag. Lassen Sie dieses Feld leer oder setzen Sie es auf 0, um keinen bestimmten Betrag anzufordern.</translation>
    </message>
    <message>
        <source>&amp;Amount:</source>
        <translation>&amp;Betrag:</translation>
    </message>
    <message>
        <source>Native segwit addresses (aka Bech32 or BIP-173) reduce your transaction fees later on and offer better protection against typos, but old wallets don&apos;t support them. When unchecked, an address compatible with older wallets will be created instead.</source>
        <translation>Native Segwit-Adressen (auch Bech32 oder BIP-173) senken später Ihre Transaktionsgebühren und schützen besser vor Tippfehlern, werden von alten Wallets aber nicht unterstützt. Ohne Häkchen wird stattdessen eine Adresse erzeugt, die auch ältere Wallets verstehen.</translation>
    </message>
    <message>
        <source>Generate native segwit (Bech32) address</source>
        <translation>Native Segwit-Adresse (Bech32) erzeugen</translation>
    </message>
    <message>
        <source>An optional message to attach to the payment request, which will be displayed when the request is opened. Note: The message will not be sent with the payment over the Yeltcoin network.</source>
        <translation>Eine optionale Nachricht, die an die Zahlungsanforderung angehängt wird und beim Öffnen der Anforderung angezeigt wird. Hinweis: Die Nachricht wird nicht mit der Zahlung über das Yeltcoin-Netzwerk gesendet.</translation>
    </message>
    <message>
        <source>&amp;Message:</source>
        <translation>&amp;Nachricht:</translation>
    </message>
    <message>
        <source>&amp;Request payment</source>
        <translation>&amp;Zahlung anfordern</translation>
    </message>
    <message>
        <source>Clear all fields of the form.</source>
        <translation>Alle Formularfelder zurücksetzen.</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Requested payments history</source>
        <translation>Verlauf der angeforderten Zahlungen</translation>
    </message>
    <message>
        <source>Show the selected request (does the same as double clicking an entry)</source>
        <translation>Die ausgewählte Anforderung anzeigen (wie ein Doppelklick auf einen Eintrag)</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Remove the selected entries from the list</source>
        <translation>Die ausgewählten Einträge aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Copy URI</source>
        <translation>URI kopieren</translation>
    </message>
    <message>
        <source>Copy label</source>
        <translation>Bezeichnung kopieren</translation>
    </message>
    <message>
        <source>Copy message</source>
        <translation>Nachricht kopieren</translation>
    </message>
    <message>
        <source>Copy amount</source>
        <translation>Betrag kopieren</translation>
    </message>
    <message>
        <source>Could not unlock wallet.</source>
        <translation>Wallet konnte nicht entsperrt werden.</translation>
    </message>
    <message>
        <source>New key generation failed.</source>
        <translation>Erzeugung eines neuen Schlüssels fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Request payment</source>
        <translation>Zahlung anfordern</translation>
    </message>
</context>
<context>
    <name>ReceiveRequestDialog</name>
    <message>
        <source>QR Code</source>
        <translation>QR-Code</translation>
    </message>
    <message>
        <source>Copy &amp;URI</source>
        <translation>&amp;URI kopieren</translation>
    </message>
    <message>
        <source>Copy &amp;Address</source>
        <translation>&amp;Adresse kopieren</translation>
    </message>
    <message>
        <source>&amp;Save Image...</source>
        <translation>Grafik &amp;speichern...</translation>
    </message>
    <message>
        <source>Request payment to %1</source>
        <translation>Zahlung anfordern an %1</translation>
    </message>
    <message>
        <source>Payment information</source>
        <translation>Zahlungsinformationen</translation>
    </message>
    <message>
        <source>URI</source>
        <translation>URI</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>Betrag</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>Bezeichnung</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
    <message>
        <source>Resulting URI too long, try to reduce the text for label / message.</source>
        <translation>Die entstehende URI ist zu lang. Versuchen Sie, den Text der Bezeichnung oder Nachricht zu kürzen.</translation>
    </message>
    <message>
        <source>Error encoding URI into QR Code.</source>
        <translation>Fehler beim Kodieren der URI in den QR-Code.</translation>
    </message>
</context>
<context>
    <name>RecentRequestsTableModel</name>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>Bezeichnung</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
    <message>
        <source>(no label)</source>
        <translation>(keine Bezeichnung)</translation>
    </message>
    <message>
        <source>(no message)</source>
        <translation>(keine Nachricht)</translation>
    </message>
    <message>
        <source>(no amount requested)</source>
        <translation>(kein Betrag angefordert)</translation>
    </message>
    <message>
        <source>Requested</source>
        <translation>Angefordert</translation>
    </message>
</context>
<context>
    <name>SendCoinsDialog</name>
    <message>
        <source>Send Coins</source>
        <translation>Yeltcoins überweisen</translation>
    </message>
    <message>
        <source>Coin Control Features</source>
        <translation>Coin-Control-Funktionen</translation>
    </message>
    <message>
        <source>Inputs...</source>
        <translation>Eingaben...</translation>
    </message>
    <message>
        <source>automatically selected</source>
        <translation>automatisch ausgewählt</translation>
    </message>
    <message>
        <source>Insufficient funds!</source>
        <translation>Unzureichender Kontostand!</translation>
    </message>
    <message>
        <source>Quantity:</source>
        <translation>Anzahl:</translation>
    </message>
    <message>
        <source>Bytes:</source>
        <translation>Byte:</translation>
    </message>
    <message>
        <source>Amount:</source>
        <translation>Betrag:</translation>
    </message>
    <message>
        <source>Dust:</source>
        <translation>Staub:</translation>
    </message>
    <message>
        <source>Fee:</source>
        <translation>Gebühr:</translation>
    </message>
    <message>
        <source>After Fee:</source>
        <translation>Abzüglich Gebühr:</translation>
    </message>
    <message>
        <source>Change:</source>
        <translation>Wechselgeld:</translation>
    </message>
    <message>
        <source>If this is activated, but the change address is empty or invalid, change will be sent to a newly generated address.</source>
        <translation>Ist dies aktiviert und die Wechselgeld-Adresse leer oder ungültig, wird das Wechselgeld an eine neu erzeugte Adresse gesendet.</translation>
    </message>
    <message>
        <source>Custom change address</source>
        <translation>Benutzerdefinierte Wechselgeld-Adresse</translation>
    </message>
    <message>
        <source>Transaction Fee:</source>
        <translation>Transaktionsgebühr:</translation>
    </message>
    <message>
        <source>Choose...</source>
        <translation>Auswählen...</translation>
    </message>
    <message>
        <source>Using the fallbackfee can result in sending a transaction that will take several hours or days (or never) to confirm. Consider choosing your fee manually or wait until you have validated the complete chain.</source>
        <translation>Mit der Ersatzgebühr kann eine Transaktion Stunden oder Tage (oder für immer) auf ihre Bestätigung warten. Wählen Sie die Gebühr lieber von Hand oder warten Sie, bis die ganze Blockkette geprüft ist.</translation>
    </message>
    <message>
        <source>Warning: Fee estimation is currently not possible.</source>
        <translation>Warnung: Die Gebühr kann derzeit nicht geschätzt werden.</translation>
    </message>
    <message>
        <source>collapse fee-settings</source>
        <translation>Gebühreneinstellungen einklappen</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ausblenden</translation>
    </message>
    <message>
        <source>If the custom fee is set to 1000 penniks and the transaction is only 250 bytes, then &quot;per kilobyte&quot; only pays 250 penniks in fee, while &quot;total at least&quot; pays 1000 penniks. For transactions bigger than a kilobyte both pay by kilobyte.</source>
        <translation>Ist die benutzerdefinierte Gebühr auf 1000 Penniks gesetzt und die Transaktion nur 250 Byte groß, zahlt &quot;pro Kilobyte&quot; nur 250 Penniks Gebühr, &quot;mindestens insgesamt&quot; dagegen 1000 Penniks. Für Transaktionen über einem Kilobyte zahlen beide pro Kilobyte.</translation>
    </message>
    <message>
        <source>per kilobyte</source>
        <translation>pro Kilobyte</translation>
    </message>
    <message>
        <source>Paying only the minimum fee is just fine as long as there is less transaction volume than space in the blocks. But be aware that this can end up in a never confirming transaction once there is more demand for yeltcoin transactions than the network can process.</source>
        <translation>Nur die Mindestgebühr zu zahlen ist so lange in Ordnung, wie weniger Transaktionen anstehen, als in die Blöcke passen. Beachten Sie aber, dass eine Transaktion so nie bestätigt werden kann, sobald mehr Yeltcoin-Transaktionen anstehen, als das Netzwerk verarbeiten kann.</translation>
    </message>
    <message>
        <source>(read the tooltip)</source>
        <translation>(siehe Kurzinfo)</translation>
    </message>
    <message>
        <source>Recommended:</source>
        <translation>Empfohlen:</translation>
    </message>
    <message>
        <source>Custom:</source>
        <translation>Benutzerdefiniert:</translation>
    </message>
    <message>
        <source>(Smart fee not initialized yet. This usually takes a few blocks...)</source>
        <translation>(Die intelligente Gebühr ist noch nicht bereit. Das dauert meist einige Blöcke...)</translation>
    </message>
    <message>
        <source>Confirmation time target:</source>
        <translation>Zielzeit der Bestätigung:</translation>
    </message>
    <message>
        <source>Confirm the send action</source>
        <translation>Überweisung bestätigen</translation>
    </message>
    <message>
        <source>S&amp;end</source>
        <translation>&amp;Überweisen</translation>
    </message>
    <message>
        <source>Clear all fields of the form.</source>
        <translation>Alle Formularfelder zurücksetzen.</translation>
    </message>
    <message>
        <source>Clear &amp;All</source>
        <translation>&amp;Zurücksetzen</translation>
    </message>
    <message>
        <source>Send to multiple recipients at once</source>
        <translation>An mehrere Empfänger auf einmal überweisen</translation>
    </message>
    <message>
        <source>Add &amp;Recipient</source>
        <translation>Empfänger &amp;hinzufügen</translation>
    </message>
    <message>
        <source>Balance:</source>
        <translation>Kontostand:</translation>
    </message>
    <message>
        <source>Copy quantity</source>
        <translation>Anzahl kopieren</translation>
    </message>
    <message>
        <source>Copy amount</source>
        <translation>Betrag kopieren</translation>
    </message>
    <message>
        <source>Copy fee</source>
        <translation>Gebühr kopieren</translation>
    </message>
    <message>
        <source>Copy after fee</source>
        <translation>Abzüglich Gebühr kopieren</translation>
    </message>
    <message>
        <source>Copy bytes</source>
        <translation>Byte kopieren</translation>
    </message>
    <message>
        <source>Copy dust</source>
        <translation>Staub kopieren</translation>
    </message>
    <message>
        <source>Copy change</source>
        <translation>Wechselgeld kopieren</translation>
    </message>
    <message>
        <source>%1 (%2 blocks)</source>
        <translation>%1 (%2 Blöcke)</translation>
    </message>
    <message>
        <source>Warning: Invalid Yeltcoin address</source>
        <translation>Warnung: Ungültige Yeltcoin-Adresse</translation>
    </message>
    <message>
        <source>Warning: Unknown change address</source>
        <translation>Warnung: Unbekannte Wechselgeld-Adresse</translation>
    </message>
    <message>
        <source>Confirm custom change address</source>
        <translation>Benutzerdefinierte Wechselgeld-Adresse bestätigen</translation>
    </message>
    <message>
        <source>The address you selected for change is not part of this wallet. Any or all funds in your wallet may be sent to this address. Are you sure?</source>
        <translation>Die gewählte Wechselgeld-Adresse gehört nicht zu dieser Wallet. Ein Teil oder alles Guthaben Ihrer Wallet kann an diese Adresse gehen. Sind Sie sicher?</translation>
    </message>
    <message>
        <source>(no label)</source>
        <translation>(keine Bezeichnung)</translation>
    </message>
    <message>
        <source>Pay only the required fee of %1</source>
        <translation>Nur die nötige Gebühr von %1 zahlen</translation>
    </message>
    <message numerus="yes">
        <source>Estimated to begin confirmation within %n block(s).</source>
        <translation>
            <numerusform>Voraussichtlicher Beginn der Bestätigung innerhalb von %n Block.</numerusform>
            <numerusform>Voraussichtlicher Beginn der Bestätigung innerhalb von %n Blöcken.</numerusform>
        </translation>
    </message>
    <message>
        <source>The amount to pay must be larger than 0.</source>
        <translation>Der zu zahlende Betrag muss größer als 0 sein.</translation>
    </message>
    <message>
        <source>The recipient address is not valid. Please recheck.</source>
        <translation>Die Empfängeradresse ist ungültig. Bitte überprüfen Sie sie.</translation>
    </message>
    <message>
        <source>The amount exceeds your balance.</source>
        <translation>Der Betrag übersteigt Ihren Kontostand.</translation>
    </message>
    <message>
        <source>The total exceeds your balance when the %1 transaction fee is included.</source>
        <translation>Der Gesamtbetrag übersteigt Ihren Kontostand, wenn die Transaktionsgebühr von %1 hinzukommt.</translation>
    </message>
    <message>
        <source>Duplicate address found: addresses should only be used once each.</source>
        <translation>Doppelte Adresse entdeckt: Jede Adresse sollte nur einmal verwendet werden.</translation>
    </message>
    <message>
        <source>Transaction creation failed!</source>
        <translation>Erstellen der Transaktion fehlgeschlagen!</translation>
    </message>
    <message>
        <source>The transaction was rejected with the following reason: %1</source>
        <translation>Die Transaktion wurde aus folgendem Grund abgelehnt: %1</translation>
    </message>
    <message>
        <source>A fee higher than %1 is considered an absurdly high fee.</source>
        <translation>Eine Gebühr über %1 gilt als unsinnig hoch.</translation>
    </message>
    <message>
        <source>Payment request expired.</source>
        <translation>Zahlungsanforderung abgelaufen.</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1 an %2</translation>
    </message>
    <message>
        <source>Are you sure you want to send?</source>
        <translation>Wollen Sie die Überweisung ausführen?</translation>
    </message>
    <message>
        <source>added as transaction fee</source>
        <translation>als Transaktionsgebühr hinzugefügt</translation>
    </message>
    <message>
        <source>Total Amount %1</source>
        <translation>Gesamtbetrag %1</translation>
    </message>
    <message>
        <source>or</source>
        <translation>oder</translation>
    </message>
    <message>
        <source>Confirm send coins</source>
        <translation>Überweisung bestätigen</translation>
    </message>
</context>
<context>
    <name>SendCoinsEntry</name>
    <message>
        <source>This is a normal payment.</source>
        <translation>Dies ist eine normale Überweisung.</translation>
    </message>
    <message>
        <source>Pay &amp;To:</source>
        <translation>E&amp;mpfänger:</translation>
    </message>
    <message>
        <source>The Yeltcoin address to send the payment to</source>
        <translation>Die Yeltcoin-Adresse, an die die Überweisung geht</translation>
    </message>
    <message>
        <source>Choose previously used address</source>
        <translation>Bereits verwendete Adresse auswählen</translation>
    </message>
    <message>
        <source>Alt+A</source>
        <translation>Alt+A</translation>
    </message>
    <message>
        <source>Paste address from clipboard</source>
        <translation>Adresse aus der Zwischenablage einfügen</translation>
    </message>
    <message>
        <source>Alt+P</source>
        <translation>Alt+P</translation>
    </message>
    <message>
        <source>Remove this entry</source>
        <translation>Diesen Eintrag entfernen</translation>
    </message>
    <message>
        <source>&amp;Label:</source>
        <translation>&amp;Bezeichnung:</translation>
    </message>
    <message>
        <source>Enter a label for this address to add it to the list of used addresses</source>
        <translation>Bezeichnung für diese Adresse eingeben, um sie zur Liste der verwendeten Adressen hinzuzufügen</translation>
    </message>
    <message>
        <source>A&amp;mount:</source>
        <translation>Be&amp;trag:</translation>
    </message>
    <message>
        <source>The fee will be deducted from the amount being sent. The recipient will receive less yeltcoins than you enter in the amount field. If multiple recipients are selected, the fee is split equally.</source>
        <translation>Die Gebühr wird vom überwiesenen Betrag abgezogen. Der Empfänger erhält weniger Yeltcoins, als Sie im Betragsfeld eingeben. Sind mehrere Empfänger gewählt, wird die Gebühr gleichmäßig aufgeteilt.</translation>
    </message>
    <message>
        <source>S&amp;ubtract fee from amount</source>
        <translation>Gebühr vom Betrag ab&amp;ziehen</translation>
    </message>
    <message>
        <source>Use available balance</source>
        <translation>Verfügbaren Kontostand verwenden</translation>
    </message>
    <message>
        <source>Message:</source>
        <translation>Nachricht:</translation>
    </message>
    <message>
        <source>A message that was attached to the yeltcoin: URI which will be stored with the transaction for your reference. Note: This message will not be sent over the Yeltcoin network.</source>
        <translation>Eine an die &quot;yeltcoin:&quot;-URI angehängte Nachricht, die zum späteren Nachschlagen mit der Transaktion gespeichert wird. Hinweis: Diese Nachricht wird nicht über das Yeltcoin-Netzwerk gesendet.</translation>
    </message>
    <message>
        <source>This is an unauthenticated payment request.</source>
        <translation>Dies ist eine unauthentifizierte Zahlungsanforderung.</translation>
    </message>
    <message>
        <source>Pay To:</source>
        <translation>Empfänger:</translation>
    </message>
    <message>
        <source>Memo:</source>
        <translation>Memo:</translation>
    </message>
    <message>
        <source>This is an authenticated payment request.</source>
        <translation>Dies ist eine authentifizierte Zahlungsanforderung.</translation>
    </message>
    <message>
        <source>Enter a label for this address to add it to your address book</source>
        <translation>Bezeichnung für diese Adresse eingeben, um sie Ihrem Adressbuch hinzuzufügen</translation>
    </message>
</context>
<context>
    <name>SendConfirmationDialog</name>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
</context>
<context>
    <name>ShutdownWindow</name>
    <message>
        <source>%1 is shutting down...</source>
        <translation>%1 wird beendet...</translation>
    </message>
    <message>
        <source>Yeltcoin Core</source>
        <translation>Yeltcoin Core</translation>
    </message>
    <message>
        <source>Do not shut down the computer until this window disappears.</source>
        <translation>Schalten Sie den Computer nicht aus, bevor dieses Fenster verschwindet.</translation>
    </message>
</context>
<context>
    <name>SignVerifyMessageDialog</name>
    <message>
        <source>Signatures - Sign / Verify a Message</source>
        <translation>Signaturen - Eine Nachricht signieren / verifizieren</translation>
    </message>
    <message>
        <source>&amp;Sign Message</source>
        <translation>Nachricht &amp;signieren</translation>
    </message>
    <message>
        <source>You can sign messages/agreements with your addresses to prove you can receive yeltcoins sent to them. Be careful not to sign anything vague or random, as phishing attacks may try to trick you into signing your identity over to them. Only sign fully-detailed statements you agree to.</source>
        <translation>Sie können Nachrichten oder Vereinbarungen mit Ihren Adressen signieren, um zu beweisen, dass Sie an diese Adressen überwiesene Yeltcoins empfangen können. Signieren Sie nichts Vages oder Zufälliges, denn Phishing-Angriffe könnten versuchen, Sie zum Überschreiben Ihrer Identität zu verleiten. Signieren Sie nur vollständig ausgeführte Aussagen, denen Sie zustimmen.</translation>
    </message>
    <message>
        <source>The Yeltcoin address to sign the message with</source>
        <translation>Die Yeltcoin-Adresse, mit der die Nachricht signiert wird</translation>
    </message>
    <message>
        <source>Choose previously used address</source>
        <translation>Bereits verwendete Adresse auswählen</translation>
    </message>
    <message>
        <source>Alt+A</source>
        <translation>Alt+A</translation>
    </message>
    <message>
        <source>Paste address from clipboard</source>
        <translation>Adresse aus der Zwischenablage einfügen</translation>
    </message>
    <message>
        <source>Alt+P</source>
        <translation>Alt+P</translation>
    </message>
    <message>
        <source>Enter the message you want to sign here</source>
        <translation>Geben Sie hier die Nachricht ein, die Sie signieren möchten</translation>
    </message>
    <message>
        <source>Signature</source>
        <translation>Signatur</translation>
    </message>
    <message>
        <source>Copy the current signature to the system clipboard</source>
        <translation>Die aktuelle Signatur in die Zwischenablage kopieren</translation>
    </message>
    <message>
        <source>Sign the message to prove you own this Yeltcoin address</source>
        <translation>Die Nachricht signieren, um zu beweisen, dass Ihnen diese Yeltcoin-Adresse gehört</translation>
    </message>
    <message>
        <source>Sign &amp;Message</source>
        <translation>&amp;Nachricht signieren</translation>
    </message>
    <message>
        <source>Reset all sign message fields</source>
        <translation>Alle Felder zum Signieren zurücksetzen</translation>
    </message>
    <message>
        <source>Clear &amp;All</source>
        <translation>&amp;Zurücksetzen</translation>
    </message>
    <message>
        <source>&amp;Verify Message</source>
        <translation>Nachricht &amp;verifizieren</translation>
    </message>
    <message>
        <source>Enter the receiver&apos;s address, message (ensure you copy line breaks, spaces, tabs, etc. exactly) and signature below to verify the message. Be careful not to read more into the signature than what is in the signed message itself, to avoid being tricked by a man-in-the-middle attack. Note that this only proves the signing party receives with the address, it cannot prove sendership of any transaction!</source>
        <translation>Geben Sie unten die Adresse des Empfängers, die Nachricht (achten Sie darauf, Zeilenumbrüche, Leerzeichen, Tabulatoren usw. genau zu übernehmen) und die Signatur ein, um die Nachricht zu verifizieren. Lesen Sie nicht mehr in die Signatur hinein, als in der signierten Nachricht selbst steht, damit Sie nicht einem Man-in-the-Middle-Angriff aufsitzen. Dies beweist nur, dass der Signierende über die Adresse empfängt, nicht, dass er eine Transaktion gesendet hat!</translation>
    </message>
    <message>
        <source>The Yeltcoin address the message was signed with</source>
        <translation>Die Yeltcoin-Adresse, mit der die Nachricht signiert wurde</translation>
    </message>
    <message>
        <source>Verify the message to ensure it was signed with the specified Yeltcoin address</source>
        <translation>Die Nachricht verifizieren, um sicherzustellen, dass sie mit der angegebenen Yeltcoin-Adresse signiert wurde</translation>
    </message>
    <message>
        <source>Verify &amp;Message</source>
        <translation>Nachricht &amp;verifizieren</translation>
    </message>
    <message>
        <source>Reset all verify message fields</source>
        <translation>Alle Felder zum Verifizieren zurücksetzen</translation>
    </message>
    <message>
        <source>Click &quot;Sign Message&quot; to generate signature</source>
        <translation>Klicken Sie auf &quot;Nachricht signieren&quot;, um eine Signatur zu erzeugen</translation>
    </message>
    <message>
        <source>The entered address is invalid.</source>
        <translation>Die eingegebene Adresse ist ungültig.</translation>
    </message>
    <message>
        <source>Please check the address and try again.</source>
        <translation>Bitte prüfen Sie die Adresse und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The entered address does not refer to a key.</source>
        <translation>Die eingegebene Adresse verweist auf keinen Schlüssel.</translation>
    </message>
    <message>
        <source>Wallet unlock was cancelled.</source>
        <translation>Das Entsperren der Wallet wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Private key for the entered address is not available.</source>
        <translation>Der private Schlüssel der eingegebenen Adresse ist nicht verfügbar.</translation>
    </message>
    <message>
        <source>Message signing failed.</source>
        <translation>Signieren der Nachricht fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Message signed.</source>
        <translation>Nachricht signiert.</translation>
    </message>
    <message>
        <source>The signature could not be decoded.</source>
        <translation>Die Signatur konnte nicht dekodiert werden.</translation>
    </message>
    <message>
        <source>Please check the signature and try again.</source>
        <translation>Bitte prüfen Sie die Signatur und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The signature did not match the message digest.</source>
        <translation>Die Signatur passt nicht zum Hashwert der Nachricht.</translation>
    </message>
    <message>
        <source>Message verification failed.</source>
        <translation>Verifizierung der Nachricht fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Message verified.</source>
        <translation>Nachricht verifiziert.</translation>
    </message>
</context>
<context>
    <name>SplashScreen</name>
    <message>
        <source>[testyelt]</source>
        <translation>[testyelt]</translation>
    </message>
    <message>
        <source>[regtest]</source>
        <translation>[regtest]</translation>
    </message>
    <message>
        <source>Yeltcoin Core</source>
        <translation>Yeltcoin Core</translation>
    </message>
</context>
<context>
    <name>TrafficGraphWidget</name>
    <message>
        <source>KB/s</source>
        <translation>KB/s</translation>
    </message>
</context>
<context>
    <name>TransactionDesc</name>
    <message numerus="yes">
        <source>Open for %n more block(s)</source>
        <translation>
            <numerusform>Offen für %n weiteren Block</numerusform>
            <numerusform>Offen für %n weitere Blöcke</numerusform>
        </translation>
    </message>
    <message>
        <source>Open until %1</source>
        <translation>Offen bis %1</translation>
    </message>
    <message>
        <source>conflicted with a transaction with %1 confirmations</source>
        <translation>steht in Konflikt mit einer Transaktion mit %1 Bestätigungen</translation>
    </message>
    <message>
        <source>0/unconfirmed, %1</source>
        <translation>0/unbestätigt, %1</translation>
    </message>
    <message>
        <source>in memory pool</source>
        <translation>im Speicher-Pool</translation>
    </message>
    <message>
        <source>not in memory pool</source>
        <translation>nicht im Speicher-Pool</translation>
    </message>
    <message>
        <source>abandoned</source>
        <translation>aufgegeben</translation>
    </message>
    <message>
        <source>%1/unconfirmed</source>
        <translation>%1/unbestätigt</translation>
    </message>
    <message>
        <source>%1 confirmations</source>
        <translation>%1 Bestätigungen</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>Generated</source>
        <translation>Erzeugt</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Von</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>To</source>
        <translation>An</translation>
    </message>
    <message>
        <source>own address</source>
        <translation>eigene Adresse</translation>
    </message>
    <message>
        <source>watch-only</source>
        <translation>beobachtet</translation>
    </message>
    <message>
        <source>label</source>
        <translation>Bezeichnung</translation>
    </message>
    <message>
        <source>Credit</source>
        <translation>Gutschrift</translation>
    </message>
    <message numerus="yes">
        <source>matures in %n more block(s)</source>
        <translation>
            <numerusform>reift in %n weiteren Block</numerusform>
            <numerusform>reift in %n weiteren Blöcken</numerusform>
        </translation>
    </message>
    <message>
        <source>not accepted</source>
        <translation>nicht angenommen</translation>
    </message>
    <message>
        <source>Debit</source>
        <translation>Belastung</translation>
    </message>
    <message>
        <source>Total debit</source>
        <translation>Gesamtbelastung</translation>
    </message>
    <message>
        <source>Total credit</source>
        <translation>Gesamtgutschrift</translation>
    </message>
    <message>
        <source>Transaction fee</source>
        <translation>Transaktionsgebühr</translation>
    </message>
    <message>
        <source>Net amount</source>
        <translation>Nettobetrag</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Kommentar</translation>
    </message>
    <message>
        <source>Transaction ID</source>
        <translation>Transaktions-ID</translation>
    </message>
    <message>
        <source>Transaction total size</source>
        <translation>Gesamtgröße der Transaktion</translation>
    </message>
    <message>
        <source>Output index</source>
        <translation>Ausgabeindex</translation>
    </message>
    <message>
        <source>Merchant</source>
        <translation>Händler</translation>
    </message>
    <message>
        <source>Generated coins must mature %1 blocks before they can be spent. When you generated this block, it was broadcast to the network to be added to the block chain. If it fails to get into the chain, its state will change to &quot;not accepted&quot; and it won&apos;t be spendable. This may occasionally happen if another node generates a block within a few seconds of yours.</source>
        <translation>Erzeugte Yeltcoins müssen %1 Blöcke lang reifen, bevor sie ausgegeben werden können. Als Sie diesen Block erzeugten, wurde er an das Netzwerk übertragen, um in die Blockkette aufgenommen zu werden. Gelingt das nicht, ändert sich sein Status in &quot;nicht angenommen&quot;, und er kann nicht ausgegeben werden. Das kann gelegentlich passieren, wenn ein anderer Knoten wenige Sekunden vor oder nach Ihnen einen Block erzeugt.</translation>
    </message>
    <message>
        <source>Debug information</source>
        <translation>Debug-Informationen</translation>
    </message>
    <message>
        <source>Transaction</source>
        <translation>Transaktion</translation>
    </message>
    <message>
        <source>Inputs</source>
        <translation>Eingaben</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>Betrag</translation>
    </message>
    <message>
        <source>true</source>
        <translation>wahr</translation>
    </message>
    <message>
        <source>false</source>
        <translation>falsch</translation>
    </message>
</context>
<context>
    <name>TransactionDescDialog</name>
    <message>
        <source>Transaction details</source>
        <translation>Transaktionsdetails</translation>
    </message>
    <message>
        <source>This pane shows a detailed description of the transaction</source>
        <translation>Dieser Bereich zeigt eine ausführliche Beschreibung der Transaktion</translation>
    </message>
    <message>
        <source>Details for %1</source>
        <translation>Details zu %1</translation>
    </message>
</context>
<context>
    <name>TransactionTableModel</name>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>Bezeichnung</translation>
    </message>
    <message>
        <source>Confirmed (%1 confirmations)</source>
        <translation>Bestätigt (%1 Bestätigungen)</translation>
    </message>
    <message>
        <source>Open until %1</source>
        <translation>Offen bis %1</translation>
    </message>
    <message numerus="yes">
        <source>Open for %n more block(s)</source>
        <translation>
            <numerusform>Offen für %n weiteren Block</numerusform>
            <numerusform>Offen für %n weitere Blöcke</numerusform>
        </translation>
    </message>
    <message>
        <source>Unconfirmed</source>
        <translation>Unbestätigt</translation>
    </message>
    <message>
        <source>Confirming (%1 of %2 recommended confirmations)</source>
        <translation>Wird bestätigt (%1 von %2 empfohlenen Bestätigungen)</translation>
    </message>
    <message>
        <source>Conflicted</source>
        <translation>In Konflikt</translation>
    </message>
    <message>
        <source>Abandoned</source>
        <translation>Aufgegeben</translation>
    </message>
    <message>
        <source>Immature (%1 confirmations, will be available after %2)</source>
        <translation>Unreif (%1 Bestätigungen, verfügbar nach %2)</translation>
    </message>
    <message>
        <source>Generated but not accepted</source>
        <translation>Erzeugt, aber nicht angenommen</translation>
    </message>
    <message>
        <source>Mined</source>
        <translation>Erarbeitet</translation>
    </message>
    <message>
        <source>Sent to</source>
        <translation>Überwiesen an</translation>
    </message>
    <message>
        <source>Received with</source>
        <translation>Empfangen über</translation>
    </message>
    <message>
        <source>Received from</source>
        <translation>Empfangen von</translation>
    </message>
    <message>
        <source>Payment to yourself</source>
        <translation>Eigenüberweisung</translation>
    </message>
    <message>
        <source>watch-only</source>
        <translation>beobachtet</translation>
    </message>
    <message>
        <source>(n/a)</source>
        <translation>(k.A.)</translation>
    </message>
    <message>
        <source>(no label)</source>
        <translation>(keine Bezeichnung)</translation>
    </message>
    <message>
        <source>Transaction status. Hover over this field to show number of confirmations.</source>
        <translation>Transaktionsstatus. Fahren Sie mit der Maus über dieses Feld, um die Anzahl der Bestätigungen zu sehen.</translation>
    </message>
    <message>
        <source>Whether or not a watch-only address is involved in this transaction.</source>
        <translation>Ob an dieser Transaktion eine nur beobachtete Adresse beteiligt ist.</translation>
    </message>
    <message>
        <source>Date and time that the transaction was received.</source>
        <translation>Datum und Uhrzeit des Empfangs der Transaktion.</translation>
    </message>
    <message>
        <source>Type of transaction.</source>
        <translation>Art der Transaktion.</translation>
    </message>
    <message>
        <source>User-defined intent/purpose of the transaction.</source>
        <translation>Benutzerdefinierter Zweck der Transaktion.</translation>
    </message>
    <message>
        <source>Amount removed from or added to balance.</source>
        <translation>Vom Kontostand abgezogener oder ihm hinzugefügter Betrag.</translation>
    </message>
</context>
<context>
    <name>TransactionView</name>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Heute</translation>
    </message>
    <message>
        <source>This week</source>
        <translation>Diese Woche</translation>
    </message>
    <message>
        <source>This month</source>
        <translation>Diesen Monat</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>Letzten Monat</translation>
    </message>
    <message>
        <source>This year</source>
        <translation>Dieses Jahr</translation>
    </message>
    <message>
        <source>Range...</source>
        <translation>Zeitraum...</translation>
    </message>
    <message>
        <source>Received with</source>
        <translation>Empfangen über</translation>
    </message>
    <message>
        <source>Sent to</source>
        <translation>Überwiesen an</translation>
    </message>
    <message>
        <source>To yourself</source>
        <translation>Eigenüberweisung</translation>
    </message>
    <message>
        <source>Mined</source>
        <translation>Erarbeitet</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Andere</translation>
    </message>
    <message>
        <source>Enter address, transaction id, or label to search</source>
        <translation>Adresse, Transaktions-ID oder Bezeichnung zum Suchen eingeben</translation>
    </message>
    <message>
        <source>Min amount</source>
        <translation>Mindestbetrag</translation>
    </message>
    <message>
        <source>Abandon transaction</source>
        <translation>Transaktion aufgeben</translation>
    </message>
    <message>
        <source>Increase transaction fee</source>
        <translation>Transaktionsgebühr erhöhen</translation>
    </message>
    <message>
        <source>Copy address</source>
        <translation>Adresse kopieren</translation>
    </message>
    <message>
        <source>Copy label</source>
        <translation>Bezeichnung kopieren</translation>
    </message>
    <message>
        <source>Copy amount</source>
        <translation>Betrag kopieren</translation>
    </message>
    <message>
        <source>Copy transaction ID</source>
        <translation>Transaktions-ID kopieren</translation>
    </message>
    <message>
        <source>Copy raw transaction</source>
        <translation>Rohe Transaktion kopieren</translation>
    </message>
    <message>
        <source>Copy full transaction details</source>
        <translation>Alle Transaktionsdetails kopieren</translation>
    </message>
    <message>
        <source>Edit label</source>
        <translation>Bezeichnung bearbeiten</translation>
    </message>
    <message>
        <source>Show transaction details</source>
        <translation>Transaktionsdetails anzeigen</translation>
    </message>
    <message>
        <source>Range:</source>
        <translation>Zeitraum:</translation>
    </message>
    <message>
        <source>to</source>
        <translation>bis</translation>
    </message>
    <message>
        <source>Export Transaction History</source>
        <translation>Transaktionsverlauf exportieren</translation>
    </message>
    <message>
        <source>Comma separated file (*.csv)</source>
        <translation>Kommagetrennte Datei (*.csv)</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>Bestätigt</translation>
    </message>
    <message>
        <source>Watch-only</source>
        <translation>Beobachtet</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>Bezeichnung</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Exporting Failed</source>
        <translation>Exportieren fehlgeschlagen</translation>
    </message>
    <message>
        <source>There was an error trying to save the transaction history to %1.</source>
        <translation>Beim Speichern des Transaktionsverlaufs nach %1 ist ein Fehler aufgetreten.</translation>
    </message>
    <message>
        <source>Exporting Successful</source>
        <translation>Exportieren erfolgreich</translation>
    </message>
    <message>
        <source>The transaction history was successfully saved to %1.</source>
        <translation>Der Transaktionsverlauf wurde erfolgreich in %1 gespeichert.</translation>
    </message>
</context>
<context>
    <name>UnitDisplayStatusBarControl</name>
    <message>
        <source>Unit to show amounts in. Click to select another unit.</source>
        <translation>Einheit der Beträge. Klicken, um eine andere Einheit zu wählen.</translation>
    </message>
</context>
<context>
    <name>WalletFrame</name>
    <message>
        <source>No wallet has been loaded.</source>
        <translation>Es wurde keine Wallet geladen.</translation>
    </message>
</context>
<context>
    <name>WalletModel</name>
    <message>
        <source>Fee bump error</source>
        <translation>Fehler bei der Gebührenerhöhung</translation>
    </message>
    <message>
        <source>Increasing transaction fee failed</source>
        <translation>Erhöhung der Transaktionsgebühr fehlgeschlagen</translation>
    </message>
    <message>
        <source>Do you want to increase the fee?</source>
        <translation>Möchten Sie die Gebühr erhöhen?</translation>
    </message>
    <message>
        <source>Current fee:</source>
        <translation>Aktuelle Gebühr:</translation>
    </message>
    <message>
        <source>Increase:</source>
        <translation>Erhöhung:</translation>
    </message>
    <message>
        <source>New fee:</source>
        <translation>Neue Gebühr:</translation>
    </message>
    <message>
        <source>Confirm fee bump</source>
        <translation>Gebührenerhöhung bestätigen</translation>
    </message>
    <message>
        <source>Can&apos;t sign transaction.</source>
        <translation>Transaktion kann nicht signiert werden.</translation>
    </message>
    <message>
        <source>Could not commit transaction</source>
        <translation>Transaktion konnte nicht übernommen werden</translation>
    </message>
    <message>
        <source>Send Coins</source>
        <translation>Yeltcoins überweisen</translation>
    </message>
</context>
<context>
    <name>WalletView</name>
    <message>
        <source>&amp;Export</source>
        <translation>E&amp;xportieren</translation>
    </message>
    <message>
        <source>Export the data in the current tab to a file</source>
        <translation>Die Daten der aktuellen Ansicht in eine Datei exportieren</translation>
    </message>
    <message>
        <source>Backup Wallet</source>
        <translation>Wallet sichern</translation>
    </message>
    <message>
        <source>Wallet Data (*.dat)</source>
        <translation>Wallet-Daten (*.dat)</translation>
    </message>
    <message>
        <source>Backup Successful</source>
        <translation>Sicherung erfolgreich</translation>
    </message>
    <message>
        <source>The wallet data was successfully saved to %1.</source>
        <translation>Die Wallet-Daten wurden erfolgreich in %1 gespeichert.</translation>
    </message>
    <message>
        <source>Backup Failed</source>
        <translation>Sicherung fehlgeschlagen</translation>
    </message>
    <message>
        <source>There was an error trying to save the wallet data to %1.</source>
        <translation>Beim Speichern der Wallet-Daten nach %1 ist ein Fehler aufgetreten.</translation>
    </message>
</context>
<context>
    <name>YeltAddKeyDialog</name>
    <message>
        <source>Add New Node</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Assigned Virtual IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Overlay Cloud(OVC) Resource</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OVC Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OVC LIST ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Overlay Relay(OVR) Resource</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OVR Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OVR LIST ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add New Resource</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Address (C2PKH)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rendezvous Address</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>YeltBookmarksDialog</name>
    <message>
        <source>&amp;Show</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation type="unfinished">&amp;Bearbeiten</translation>
    </message>
</context>
<context>
    <name>YeltBookmarksModel</name>
    <message>
        <source>YELT ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OVC ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OVR ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished">Name</translation>
    </message>
</context>
<context>
    <name>YeltDetailDialog</name>
    <message>
        <source>This pane shows the value associated with a give key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Image...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Value for %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resulting URI too long, try to reduce the text for label / message.</source>
        <translation>Die entstehende URI ist zu lang. Versuchen Sie, den Text der Bezeichnung oder Nachricht zu kürzen.</translation>
    </message>
    <message>
        <source>Error encoding URI into QR Code.</source>
        <translation>Fehler beim Kodieren der URI in den QR-Code.</translation>
    </message>
    <message>
        <source>Save QR Code</source>
        <translation type="unfinished">QR-Code speichern</translation>
    </message>
    <message>
        <source>PNG Image (*.png)</source>
        <translation type="unfinished">PNG-Grafik (*.png)</translation>
    </message>
</context>
<context>
    <name>YeltDialog</name>
    <message>
        <source>Use this form to perform YELT operations.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The YELT ID with a prefix &quot;N&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>YELT ID:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmark this YELT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show content of the YELT.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Create a new YELT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Create YELT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>List my YELTs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;My YELTs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show YELT List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;YELT List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Content of YELT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>YELT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OVC</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the selected request (does the same as double clicking an entry)</source>
        <translation>Die ausgewählte Anforderung anzeigen (wie ein Doppelklick auf einen Eintrag)</translation>
    </message>
    <message>
        <source>Remove the selected entries from the list</source>
        <translation>Die ausgewählten Einträge aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Add new node</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Node</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>YeltEditBookmarkDialog</name>
    <message>
        <source>Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmark name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This pane allows change of bookmark name</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>YeltMyNamespacesDialog</name>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
</context>
<context>
    <name>YeltNamespaceModel</name>
    <message>
        <source>Id</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished">Name</translation>
    </message>
</context>
<context>
    <name>YeltNewNamespaceDialog</name>
    <message>
        <source>Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name of the YELT.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This pane allows the creation of a new YELT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create New OVC</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alias</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create New OVR</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>YeltTableModel</name>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Virtual IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Block</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
