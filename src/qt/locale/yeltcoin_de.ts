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
        <source>The wallet file could not confirm that it took the encrypted keys, so after the restart the wallet may be encrypted with the new passphrase or still unencrypted. The program closes now; after the restart, check whether the wallet is encrypted, and keep the new passphrase.</source>
        <translation>Die Wallet-Datei konnte nicht bestätigen, dass sie die verschlüsselten Schlüssel übernommen hat; nach dem Neustart kann die Wallet daher mit der neuen Passphrase verschlüsselt oder noch unverschlüsselt sein. Das Programm wird jetzt beendet; prüfen Sie nach dem Neustart, ob die Wallet verschlüsselt ist, und bewahren Sie die neue Passphrase auf.</translation>
    </message>
    <message>
        <source>The wallet file could not confirm that it took the new passphrase, so after a restart either passphrase may be the one that unlocks the wallet. The wallet writes nothing more until the program is restarted; after the restart, unlock the wallet with the new passphrase, and with the old one if the new one does not unlock it.</source>
        <translation>Die Wallet-Datei konnte nicht bestätigen, dass sie die neue Passphrase übernommen hat; nach einem Neustart kann daher die eine oder die andere Passphrase die Wallet entsperren. Bis zum Neustart des Programms schreibt die Wallet nichts mehr; entsperren Sie die Wallet nach dem Neustart mit der neuen Passphrase und, falls diese sie nicht entsperrt, mit der alten.</translation>
    </message>
    <message>
        <source>The passphrase was not changed: the wallet file could not be written. The disk may be full or not writable; the old passphrase still unlocks the wallet.</source>
        <translation>Die Passphrase wurde nicht geändert: Die Wallet-Datei konnte nicht geschrieben werden. Der Datenträger ist möglicherweise voll oder nicht beschreibbar; die alte Passphrase entsperrt die Wallet weiterhin.</translation>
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
    <message>
        <source>The passphrase is right, but the wallet file is damaged: some of its keys do not decrypt with it, so the wallet stays locked. The console command removedamagedkeys with the passphrase removes those keys from the wallet file, after a backup of it, and closes the program; after a restart the passphrase unlocks the other keys.</source>
        <translation>Die Passphrase ist richtig, aber die Wallet-Datei ist beschädigt: Einige ihrer Schlüssel lassen sich damit nicht entschlüsseln, daher bleibt die Wallet gesperrt. Der Konsolenbefehl removedamagedkeys mit der Passphrase entfernt diese Schlüssel aus der Wallet-Datei, nachdem er sie gesichert hat, und beendet das Programm; nach einem Neustart entsperrt die Passphrase die übrigen Schlüssel.</translation>
    </message>
    <message>
        <source>The wallet&apos;s master key is damaged or missing: the wallet file holds %1 encrypted keys but no master key to decrypt them, so no passphrase can unlock the wallet. Restore the wallet file from a backup.</source>
        <translation>Der Hauptschlüssel der Wallet ist beschädigt oder fehlt: Die Wallet-Datei enthält %1 verschlüsselte Schlüssel, aber keinen Hauptschlüssel, um sie zu entschlüsseln, daher kann keine Passphrase die Wallet entsperren. Stellen Sie die Wallet-Datei aus einer Sicherung wieder her.</translation>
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
    <message>
        <source>Error: %1</source>
        <translation>Fehler: %1</translation>
    </message>
    <message>
        <source>Error: Specified data directory &quot;%1&quot; does not exist.</source>
        <translation>Fehler: Angegebenes Datenverzeichnis &quot;%1&quot; existiert nicht.</translation>
    </message>
    <message>
        <source>Error: Cannot parse configuration file: %1. Only use key=value syntax.</source>
        <translation>Fehler: Konfigurationsdatei kann nicht gelesen werden: %1. Nur Schlüssel=Wert-Syntax verwenden.</translation>
    </message>
    <message>
        <source>%1 didn&apos;t yet exit safely...</source>
        <translation>%1 wurde noch nicht sicher beendet...</translation>
    </message>
    <message>
        <source>the configuration file %1 contains an invalid line %2: &apos;%3&apos;</source>
        <translation>die Konfigurationsdatei %1 enthält eine ungültige Zeile %2: &apos;%3&apos;</translation>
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
        <translation>OVC-Namen kopieren</translation>
    </message>
    <message>
        <source>Copy OVC ID</source>
        <translation>OVC-ID kopieren</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>OVC Name</source>
        <translation>OVC-Name</translation>
    </message>
    <message>
        <source>OVC ID</source>
        <translation>OVC-ID</translation>
    </message>
    <message>
        <source>Block</source>
        <translation>Block</translation>
    </message>
    <message>
        <source>Copy Address</source>
        <translation>Adresse kopieren</translation>
    </message>
    <message>
        <source>Copy Virtual IP</source>
        <translation>Virtuelle IP kopieren</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Virtual IP</source>
        <translation>Virtuelle IP</translation>
    </message>
    <message>
        <source>Copy OVR Name</source>
        <translation>OVR-Namen kopieren</translation>
    </message>
    <message>
        <source>Copy OVR ID</source>
        <translation>OVR-ID kopieren</translation>
    </message>
    <message>
        <source>OVR Name</source>
        <translation>OVR-Name</translation>
    </message>
    <message>
        <source>OVR ID</source>
        <translation>OVR-ID</translation>
    </message>
    <message>
        <source>Copy Rendezvous Address</source>
        <translation>Rendezvous-Adresse kopieren</translation>
    </message>
    <message>
        <source>Rendezvous Address</source>
        <translation>Rendezvous-Adresse</translation>
    </message>
    <message>
        <source>it&apos;s not a %1 node!</source>
        <translation>Das ist kein %1-Knoten!</translation>
    </message>
    <message>
        <source>It&apos;s not a Yelt node!</source>
        <translation>Das ist kein Yelt-Knoten!</translation>
    </message>
    <message>
        <source>Key too long.</source>
        <translation>Schlüssel zu lang.</translation>
    </message>
    <message>
        <source>Value too long.</source>
        <translation>Wert zu lang.</translation>
    </message>
    <message>
        <source>Cannot add/edit node. Make sure you own this yelt.</source>
        <translation>Der Knoten kann nicht hinzugefügt oder bearbeitet werden. Stellen Sie sicher, dass Ihnen dieses YELT gehört.</translation>
    </message>
    <message>
        <source>Insufficient funds</source>
        <translation>Unzureichender Kontostand</translation>
    </message>
    <message>
        <source>Unknown error.</source>
        <translation>Unbekannter Fehler.</translation>
    </message>
    <message>
        <source>Namespace too long &quot;%1&quot;</source>
        <translation>Namensraum zu lang: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>My OVCs</source>
        <translation>Meine OVCs</translation>
    </message>
    <message>
        <source>My OVRs</source>
        <translation>Meine OVRs</translation>
    </message>
    <message>
        <source>OVC List</source>
        <translation>OVC-Liste</translation>
    </message>
    <message>
        <source>OVR List</source>
        <translation>OVR-Liste</translation>
    </message>
    <message>
        <source>The bookmark file &quot;%1&quot; could not be written.</source>
        <translation>Die Lesezeichendatei &quot;%1&quot; konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>Delete the address &quot;%1&quot;?</source>
        <translation>Die Adresse &quot;%1&quot; löschen?</translation>
    </message>
    <message>
        <source>Invalid namespace &quot;%1&quot;</source>
        <translation>Ungültiger Namensraum &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Key not found: &quot;%1&quot;.</source>
        <translation>Schlüssel nicht gefunden: &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Cannot remove node. Make sure you own this yelt.</source>
        <translation>Der Knoten kann nicht entfernt werden. Stellen Sie sicher, dass Ihnen dieses YELT gehört.</translation>
    </message>
    <message>
        <source>Cannot remove OVC. Make sure you own this OVC.</source>
        <translation>Die OVC kann nicht entfernt werden. Stellen Sie sicher, dass Ihnen diese OVC gehört.</translation>
    </message>
    <message>
        <source>Cannot remove OVR. Make sure you own this OVR.</source>
        <translation>Das OVR kann nicht entfernt werden. Stellen Sie sicher, dass Ihnen dieses OVR gehört.</translation>
    </message>
    <message>
        <source>Namespace %1 was created but its name record was not written: %2
Create it again under the same name to write only its name record.</source>
        <translation>Der Namensraum %1 wurde angelegt, sein Namenseintrag aber nicht geschrieben: %2
Legen Sie ihn unter demselben Namen noch einmal an, um nur seinen Namenseintrag zu schreiben.</translation>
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
        <translation>Mit diesem Formular führen Sie OVC-Vorgänge aus.</translation>
    </message>
    <message>
        <source>The YELT ID with a prefix &quot;N&quot;.</source>
        <translation>Die YELT-ID mit dem Präfix &quot;N&quot;.</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;OVC ID:&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;OVC-ID:&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Bookmark this YELT</source>
        <translation>Lesezeichen für dieses YELT setzen</translation>
    </message>
    <message>
        <source>Show content of the YELT.</source>
        <translation>Den Inhalt des YELT anzeigen.</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Create a new YELT</source>
        <translation>Ein neues YELT anlegen</translation>
    </message>
    <message>
        <source>&amp;Create OVC</source>
        <translation>OVC &amp;anlegen</translation>
    </message>
    <message>
        <source>List my YELTs</source>
        <translation>Meine YELTs auflisten</translation>
    </message>
    <message>
        <source>&amp;My OVCs</source>
        <translation>&amp;Meine OVCs</translation>
    </message>
    <message>
        <source>Show YELT List</source>
        <translation>YELT-Liste anzeigen</translation>
    </message>
    <message>
        <source>&amp;OVC List</source>
        <translation>&amp;OVC-Liste</translation>
    </message>
    <message>
        <source>Content of YELT</source>
        <translation>Inhalt des YELT</translation>
    </message>
    <message>
        <source>OVC</source>
        <translation>OVC</translation>
    </message>
    <message>
        <source>OVR</source>
        <translation>OVR</translation>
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
        <translation>Neuen Knoten hinzufügen</translation>
    </message>
    <message>
        <source>Add Resource</source>
        <translation>Ressource hinzufügen</translation>
    </message>
</context>
<context>
    <name>OVRDialog</name>
    <message>
        <source>Use this form to perform OVR operations.</source>
        <translation>Mit diesem Formular führen Sie OVR-Vorgänge aus.</translation>
    </message>
    <message>
        <source>The YELT ID with a prefix &quot;N&quot;.</source>
        <translation>Die YELT-ID mit dem Präfix &quot;N&quot;.</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;OVR ID:&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;OVR-ID:&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Bookmark this YELT</source>
        <translation>Lesezeichen für dieses YELT setzen</translation>
    </message>
    <message>
        <source>Show content of the YELT.</source>
        <translation>Den Inhalt des YELT anzeigen.</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Create a new YELT</source>
        <translation>Ein neues YELT anlegen</translation>
    </message>
    <message>
        <source>&amp;Create OVR</source>
        <translation>OVR &amp;anlegen</translation>
    </message>
    <message>
        <source>List my YELTs</source>
        <translation>Meine YELTs auflisten</translation>
    </message>
    <message>
        <source>&amp;My OVRs</source>
        <translation>&amp;Meine OVRs</translation>
    </message>
    <message>
        <source>Show YELT List</source>
        <translation>YELT-Liste anzeigen</translation>
    </message>
    <message>
        <source>&amp;OVR List</source>
        <translation>&amp;OVR-Liste</translation>
    </message>
    <message>
        <source>Content of YELT</source>
        <translation>Inhalt des YELT</translation>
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
        <translation>Neuen Knoten hinzufügen</translation>
    </message>
    <message>
        <source>Add Resource</source>
        <translation>Ressource hinzufügen</translation>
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
    <message>
        <source>more than %1</source>
        <translation>mehr als %1</translation>
    </message>
    <message>
        <source>no complete reply within %1 seconds</source>
        <translation>keine vollständige Antwort innerhalb von %1 Sekunden</translation>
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
    <message>
        <source>%1 will close now: the keys that do not decrypt were removed from the wallet file, and the wallet must be loaded again without them. After a restart the passphrase unlocks the other keys. The wallet file as it was is kept as %2 in the wallet directory.</source>
        <translation>%1 wird jetzt beendet: Die Schlüssel, die sich nicht entschlüsseln lassen, wurden aus der Wallet-Datei entfernt, und die Wallet muss ohne sie neu geladen werden. Nach einem Neustart entsperrt die Passphrase die übrigen Schlüssel. Die Wallet-Datei, wie sie vorher war, bleibt als %2 im Wallet-Verzeichnis erhalten.</translation>
    </message>
    <message>
        <source>The HD seed was among those keys: from the restart on, the wallet makes its new keys at random. Make a new backup of the wallet after the restart.</source>
        <translation>Der HD-Seed war unter diesen Schlüsseln: Ab dem Neustart erzeugt die Wallet ihre neuen Schlüssel zufällig. Erstellen Sie nach dem Neustart eine neue Sicherung der Wallet.</translation>
    </message>
    <message>
        <source>Damaged keys removed</source>
        <translation>Beschädigte Schlüssel entfernt</translation>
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
    <message>
        <source>%1. The address %2 is the wallet&apos;s and can be paid, but the address book does not list it.</source>
        <translation>%1. Die Adresse %2 gehört der Wallet und kann bezahlt werden, aber das Adressbuch führt sie nicht.</translation>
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
        <source>Abandon transaction</source>
        <translation>Transaktion aufgeben</translation>
    </message>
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
        <translation>Neuen Knoten hinzufügen</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Assigned Virtual IP</source>
        <translation>Zugewiesene virtuelle IP</translation>
    </message>
    <message>
        <source>Add Overlay Cloud(OVC) Resource</source>
        <translation>Ressource der Overlay-Cloud (OVC) hinzufügen</translation>
    </message>
    <message>
        <source>OVC Name</source>
        <translation>OVC-Name</translation>
    </message>
    <message>
        <source>OVC LIST ID</source>
        <translation>OVC-Listen-ID</translation>
    </message>
    <message>
        <source>Add Overlay Relay(OVR) Resource</source>
        <translation>Ressource des Overlay-Relays (OVR) hinzufügen</translation>
    </message>
    <message>
        <source>OVR Name</source>
        <translation>OVR-Name</translation>
    </message>
    <message>
        <source>OVR LIST ID</source>
        <translation>OVR-Listen-ID</translation>
    </message>
    <message>
        <source>Add New Resource</source>
        <translation>Neue Ressource hinzufügen</translation>
    </message>
    <message>
        <source>Address (C2PKH)</source>
        <translation>Adresse (C2PKH)</translation>
    </message>
    <message>
        <source>Rendezvous Address</source>
        <translation>Rendezvous-Adresse</translation>
    </message>
</context>
<context>
    <name>YeltBookmarksDialog</name>
    <message>
        <source>&amp;Show</source>
        <translation>&amp;Anzeigen</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
</context>
<context>
    <name>YeltBookmarksModel</name>
    <message>
        <source>YELT ID</source>
        <translation>YELT-ID</translation>
    </message>
    <message>
        <source>OVC ID</source>
        <translation>OVC-ID</translation>
    </message>
    <message>
        <source>OVR ID</source>
        <translation>OVR-ID</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
</context>
<context>
    <name>YeltDetailDialog</name>
    <message>
        <source>This pane shows the value associated with a give key</source>
        <translation>Dieser Bereich zeigt den Wert, der zu einem Schlüssel gehört</translation>
    </message>
    <message>
        <source>Copy Address</source>
        <translation>Adresse kopieren</translation>
    </message>
    <message>
        <source>Save Image...</source>
        <translation>Grafik speichern...</translation>
    </message>
    <message>
        <source>Value for %1</source>
        <translation>Wert für %1</translation>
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
    <name>YeltDialog</name>
    <message>
        <source>Use this form to perform YELT operations.</source>
        <translation>Mit diesem Formular führen Sie YELT-Vorgänge aus.</translation>
    </message>
    <message>
        <source>The YELT ID with a prefix &quot;N&quot;.</source>
        <translation>Die YELT-ID mit dem Präfix &quot;N&quot;.</translation>
    </message>
    <message>
        <source>YELT ID:</source>
        <translation>YELT-ID:</translation>
    </message>
    <message>
        <source>Bookmark this YELT</source>
        <translation>Lesezeichen für dieses YELT setzen</translation>
    </message>
    <message>
        <source>Show content of the YELT.</source>
        <translation>Den Inhalt des YELT anzeigen.</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Create a new YELT</source>
        <translation>Ein neues YELT anlegen</translation>
    </message>
    <message>
        <source>&amp;Create YELT</source>
        <translation>YELT &amp;anlegen</translation>
    </message>
    <message>
        <source>List my YELTs</source>
        <translation>Meine YELTs auflisten</translation>
    </message>
    <message>
        <source>&amp;My YELTs</source>
        <translation>&amp;Meine YELTs</translation>
    </message>
    <message>
        <source>Show YELT List</source>
        <translation>YELT-Liste anzeigen</translation>
    </message>
    <message>
        <source>&amp;YELT List</source>
        <translation>&amp;YELT-Liste</translation>
    </message>
    <message>
        <source>Content of YELT</source>
        <translation>Inhalt des YELT</translation>
    </message>
    <message>
        <source>YELT</source>
        <translation>YELT</translation>
    </message>
    <message>
        <source>OVC</source>
        <translation>OVC</translation>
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
        <translation>Neuen Knoten hinzufügen</translation>
    </message>
    <message>
        <source>Add Node</source>
        <translation>Knoten hinzufügen</translation>
    </message>
</context>
<context>
    <name>YeltEditBookmarkDialog</name>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Bookmark name.</source>
        <translation>Name des Lesezeichens.</translation>
    </message>
    <message>
        <source>This pane allows change of bookmark name</source>
        <translation>Hier ändern Sie den Namen des Lesezeichens</translation>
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
        <translation>ID</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
</context>
<context>
    <name>YeltNewNamespaceDialog</name>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>The name of the YELT.</source>
        <translation>Der Name des YELT.</translation>
    </message>
    <message>
        <source>This pane allows the creation of a new YELT</source>
        <translation>Hier legen Sie ein neues YELT an</translation>
    </message>
    <message>
        <source>Create New OVC</source>
        <translation>Neue OVC anlegen</translation>
    </message>
    <message>
        <source>Alias</source>
        <translation>Alias</translation>
    </message>
    <message>
        <source>Create New OVR</source>
        <translation>Neues OVR anlegen</translation>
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
        <translation>Virtuelle IP</translation>
    </message>
    <message>
        <source>Block</source>
        <translation>Block</translation>
    </message>
</context>
<context>
    <name>corvyn-core</name>
    <message>
        <source>Error reading from database, shutting down.</source>
        <translation>Fehler beim Lesen aus der Datenbank, das Programm wird beendet.</translation>
    </message>
    <message>
        <source>Failed to listen on any port. Use -listen=0 if you want this.</source>
        <translation>Auf keinem Port konnte gelauscht werden. Verwenden Sie -listen=0, wenn Sie das wünschen.</translation>
    </message>
    <message>
        <source>Loading P2P addresses...</source>
        <translation>Lade P2P-Adressen...</translation>
    </message>
    <message>
        <source>Loading banlist...</source>
        <translation>Lade Sperrliste...</translation>
    </message>
    <message>
        <source>Starting network threads...</source>
        <translation>Starte Netzwerk-Threads...</translation>
    </message>
    <message>
        <source>Cannot provide specific connections and have addrman find outgoing connections at the same.</source>
        <translation>Bestimmte Verbindungen vorzugeben und zugleich den Adressverwalter ausgehende Verbindungen suchen zu lassen, geht nicht.</translation>
    </message>
    <message>
        <source>Unable to bind to %s on this computer. %s is probably already running.</source>
        <translation>Auf diesem Computer kann nicht an %s gebunden werden. %s läuft wahrscheinlich bereits.</translation>
    </message>
    <message>
        <source>Yeltcoin Core</source>
        <translation>Yeltcoin Core</translation>
    </message>
    <message>
        <source>Unable to bind to %s on this computer (bind returned error %s)</source>
        <translation>Auf diesem Computer kann nicht an %s gebunden werden (bind meldete Fehler %s)</translation>
    </message>
    <message>
        <source>Error: Listening for incoming connections failed (listen returned error %s)</source>
        <translation>Fehler: Lauschen auf eingehende Verbindungen fehlgeschlagen (listen meldete Fehler %s)</translation>
    </message>
    <message>
        <source>Please check that your computer&apos;s date and time are correct! If your clock is wrong, %s will not work properly.</source>
        <translation>Bitte prüfen Sie, ob Datum und Uhrzeit Ihres Computers stimmen! Geht Ihre Uhr falsch, arbeitet %s nicht richtig.</translation>
    </message>
    <message>
        <source>Copyright (C) %i-%i</source>
        <translation>Copyright (C) %i-%i</translation>
    </message>
    <message>
        <source>Please contribute if you find %s useful. Visit %s for further information about the software.</source>
        <translation>Bitte helfen Sie mit, wenn Sie %s nützlich finden. Besuchen Sie %s für weitere Informationen über die Software.</translation>
    </message>
    <message>
        <source>The source code is available from %s.</source>
        <translation>Der Quellcode ist unter %s erhältlich.</translation>
    </message>
    <message>
        <source>This is experimental software.</source>
        <translation>Dies ist experimentelle Software.</translation>
    </message>
    <message>
        <source>Distributed under the MIT software license, see the accompanying file %s or %s</source>
        <translation>Vertrieben unter der MIT-Softwarelizenz, siehe die beiliegende Datei %s oder %s</translation>
    </message>
    <message>
        <source>This product includes software developed by the OpenSSL Project for use in the OpenSSL Toolkit %s and cryptographic software written by Eric Young and UPnP software written by Thomas Bernard.</source>
        <translation>Dieses Produkt enthält Software, die vom OpenSSL-Projekt zur Verwendung im OpenSSL-Toolkit %s entwickelt wurde, sowie kryptographische Software von Eric Young und UPnP-Software von Thomas Bernard.</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Optionen:</translation>
    </message>
    <message>
        <source>Print this help message and exit</source>
        <translation>Diese Hilfe anzeigen und beenden</translation>
    </message>
    <message>
        <source>Print version and exit</source>
        <translation>Version anzeigen und beenden</translation>
    </message>
    <message>
        <source>Execute command when a relevant alert is received or we see a really long fork (%s in cmd is replaced by message)</source>
        <translation>Befehl ausführen, wenn eine wichtige Warnung eintrifft oder eine sehr lange Abspaltung der Kette zu sehen ist (%s in cmd wird durch die Nachricht ersetzt)</translation>
    </message>
    <message>
        <source>Execute command when the best block changes (%s in cmd is replaced by block hash)</source>
        <translation>Befehl ausführen, wenn sich der beste Block ändert (%s in cmd wird durch den Block-Hash ersetzt)</translation>
    </message>
    <message>
        <source>Whether to operate in a blocks only mode (default: %u)</source>
        <translation>Im Nur-Blöcke-Modus arbeiten (Standard: %u)</translation>
    </message>
    <message>
        <source>If this block is in the chain assume that it and its ancestors are valid and potentially skip their script verification (0 to verify all, default: %s, testyelt: %s)</source>
        <translation>Ist dieser Block in der Kette, gelten er und seine Vorgänger als gültig, und ihre Skriptprüfung kann entfallen (0 prüft alle, Standard: %s, testyelt: %s)</translation>
    </message>
    <message>
        <source>Specify configuration file (default: %s)</source>
        <translation>Konfigurationsdatei festlegen (Standard: %s)</translation>
    </message>
    <message>
        <source>Specify data directory</source>
        <translation>Datenverzeichnis festlegen</translation>
    </message>
    <message>
        <source>Set database cache size in megabytes (%d to %d, default: %d)</source>
        <translation>Größe des Datenbank-Caches in Megabyte festlegen (%d bis %d, Standard: %d)</translation>
    </message>
    <message>
        <source>Imports blocks from external blk000??.dat file on startup</source>
        <translation>Beim Start Blöcke aus einer externen Datei blk000??.dat importieren</translation>
    </message>
    <message>
        <source>Specify location of debug log file: this can be an absolute path or a path relative to the data directory (default: %s)</source>
        <translation>Ort der Debug-Protokolldatei festlegen: ein absoluter Pfad oder ein Pfad relativ zum Datenverzeichnis (Standard: %s)</translation>
    </message>
    <message>
        <source>Keep at most &lt;n&gt; unconnectable transactions in memory (default: %u)</source>
        <translation>Höchstens &lt;n&gt; verwaiste Transaktionen im Speicher halten (Standard: %u)</translation>
    </message>
    <message>
        <source>Keep the transaction memory pool below &lt;n&gt; megabytes (default: %u)</source>
        <translation>Den Speicher-Pool der Transaktionen unter &lt;n&gt; Megabyte halten (Standard: %u)</translation>
    </message>
    <message>
        <source>Do not keep transactions in the mempool longer than &lt;n&gt; hours (default: %u)</source>
        <translation>Transaktionen nicht länger als &lt;n&gt; Stunden im Speicher-Pool halten (Standard: %u)</translation>
    </message>
    <message>
        <source>Whether to save the mempool on shutdown and load on restart (default: %u)</source>
        <translation>Den Speicher-Pool beim Beenden speichern und beim Neustart laden (Standard: %u)</translation>
    </message>
    <message>
        <source>Extra transactions to keep in memory for compact block reconstructions (default: %u)</source>
        <translation>Zusätzliche Transaktionen, die für den Wiederaufbau kompakter Blöcke im Speicher bleiben (Standard: %u)</translation>
    </message>
    <message>
        <source>Set the number of script verification threads (%u to %d, 0 = auto, &lt;0 = leave that many cores free, default: %d)</source>
        <translation>Anzahl der Threads zur Skriptprüfung festlegen (%u bis %d, 0 = automatisch, &lt;0 = so viele Kerne frei lassen, Standard: %d)</translation>
    </message>
    <message>
        <source>Reduce storage requirements by enabling pruning (deleting) of old blocks. This allows the pruneblockchain RPC to be called to delete specific blocks, and enables automatic pruning of old blocks if a target size in MiB is provided. This mode is incompatible with -txindex and -rescan. Warning: Reverting this setting requires re-downloading the entire blockchain. (default: 0 = disable pruning blocks, 1 = allow manual pruning via RPC, &gt;=%u = automatically prune block files to stay under the specified target size in MiB)</source>
        <translation>Speicherbedarf durch Kürzung (Löschen) alter Blöcke verringern. Damit kann der RPC-Befehl pruneblockchain bestimmte Blöcke löschen, und mit einer Zielgröße in MiB werden alte Blöcke automatisch gelöscht. Dieser Modus ist mit -txindex und -rescan unvereinbar. Warnung: Wer diese Einstellung zurücknimmt, muss die gesamte Blockkette erneut herunterladen. (Standard: 0 = keine Kürzung, 1 = Kürzung von Hand über RPC, &gt;=%u = Blockdateien automatisch unter der angegebenen Zielgröße in MiB halten)</translation>
    </message>
    <message>
        <source>Rebuild chain state from the currently indexed blocks</source>
        <translation>Den Kettenzustand aus den derzeit indizierten Blöcken neu aufbauen</translation>
    </message>
    <message>
        <source>Rebuild chain state and block index from the blk*.dat files on disk</source>
        <translation>Kettenzustand und Blockindex aus den Dateien blk*.dat auf dem Datenträger neu aufbauen</translation>
    </message>
    <message>
        <source>Maintain a full transaction index, used by the getrawtransaction rpc call (default: %u)</source>
        <translation>Einen vollständigen Transaktionsindex führen, den der RPC-Befehl getrawtransaction nutzt (Standard: %u)</translation>
    </message>
    <message>
        <source>Connection options:</source>
        <translation>Verbindungsoptionen:</translation>
    </message>
    <message>
        <source>Add a node to connect to and attempt to keep the connection open (see the `addnode` RPC command help for more info)</source>
        <translation>Einen Knoten hinzufügen, mit dem eine Verbindung aufgebaut und offen gehalten werden soll (mehr dazu in der Hilfe des RPC-Befehls `addnode`)</translation>
    </message>
    <message>
        <source>Threshold for disconnecting misbehaving peers (default: %u)</source>
        <translation>Schwelle für das Trennen von Gegenstellen, die sich fehlverhalten (Standard: %u)</translation>
    </message>
    <message>
        <source>Number of seconds to keep misbehaving peers from reconnecting (default: %u)</source>
        <translation>Sekunden, für die sich fehlverhaltende Gegenstellen nicht wieder verbinden dürfen (Standard: %u)</translation>
    </message>
    <message>
        <source>Bind to given address and always listen on it. Use [host]:port notation for IPv6</source>
        <translation>An die angegebene Adresse binden und immer auf ihr lauschen. Für IPv6 die Schreibweise [Host]:Port verwenden</translation>
    </message>
    <message>
        <source>Connect only to the specified node(s); -connect=0 disables automatic connections (the rules for this peer are the same as for -addnode)</source>
        <translation>Nur mit den angegebenen Knoten verbinden; -connect=0 schaltet automatische Verbindungen ab (für diese Gegenstellen gelten dieselben Regeln wie für -addnode)</translation>
    </message>
    <message>
        <source>Discover own IP addresses (default: 1 when listening and no -externalip or -proxy)</source>
        <translation>Eigene IP-Adressen ermitteln (Standard: 1, wenn gelauscht wird und weder -externalip noch -proxy gesetzt ist)</translation>
    </message>
    <message>
        <source>Allow DNS lookups for -addnode, -seednode and -connect</source>
        <translation>DNS-Abfragen für -addnode, -seednode und -connect erlauben</translation>
    </message>
    <message>
        <source>(default: %u)</source>
        <translation>(Standard: %u)</translation>
    </message>
    <message>
        <source>Query for peer addresses via DNS lookup, if low on addresses (default: 1 unless -connect used)</source>
        <translation>Adressen von Gegenstellen per DNS abfragen, wenn nur wenige bekannt sind (Standard: 1, außer mit -connect)</translation>
    </message>
    <message>
        <source>Specify your own public address</source>
        <translation>Ihre eigene öffentliche Adresse angeben</translation>
    </message>
    <message>
        <source>Always query for peer addresses via DNS lookup (default: %u)</source>
        <translation>Adressen von Gegenstellen immer per DNS abfragen (Standard: %u)</translation>
    </message>
    <message>
        <source>Accept connections from outside (default: 1 if no -proxy or -connect)</source>
        <translation>Verbindungen von außen annehmen (Standard: 1, wenn weder -proxy noch -connect gesetzt ist)</translation>
    </message>
    <message>
        <source>Automatically create Tor hidden service (default: %d)</source>
        <translation>Automatisch einen versteckten Tor-Dienst anlegen (Standard: %d)</translation>
    </message>
    <message>
        <source>Maintain at most &lt;n&gt; connections to peers (default: %u)</source>
        <translation>Höchstens &lt;n&gt; Verbindungen zu Gegenstellen halten (Standard: %u)</translation>
    </message>
    <message>
        <source>Maximum per-connection receive buffer, &lt;n&gt;*1000 bytes (default: %u)</source>
        <translation>Größter Empfangspuffer je Verbindung, &lt;n&gt;*1000 Byte (Standard: %u)</translation>
    </message>
    <message>
        <source>Maximum per-connection send buffer, &lt;n&gt;*1000 bytes (default: %u)</source>
        <translation>Größter Sendepuffer je Verbindung, &lt;n&gt;*1000 Byte (Standard: %u)</translation>
    </message>
    <message>
        <source>Maximum allowed median peer time offset adjustment. Local perspective of time may be influenced by peers forward or backward by this amount. (default: %u seconds)</source>
        <translation>Größte erlaubte Anpassung an den Median der Zeitabweichungen der Gegenstellen. Um höchstens diesen Betrag können Gegenstellen die lokale Zeit vor- oder zurückstellen. (Standard: %u Sekunden)</translation>
    </message>
    <message>
        <source>Use separate SOCKS5 proxy to reach peers via Tor hidden services (default: %s)</source>
        <translation>Eigenen SOCKS5-Proxy verwenden, um Gegenstellen über versteckte Tor-Dienste zu erreichen (Standard: %s)</translation>
    </message>
    <message>
        <source>Only connect to nodes in network &lt;net&gt; (ipv4, ipv6 or onion)</source>
        <translation>Nur mit Knoten im Netzwerk &lt;net&gt; verbinden (ipv4, ipv6 oder onion)</translation>
    </message>
    <message>
        <source>Relay non-P2SH multisig (default: %u)</source>
        <translation>Multisig-Transaktionen ohne P2SH weiterleiten (Standard: %u)</translation>
    </message>
    <message>
        <source>Support filtering of blocks and transaction with bloom filters (default: %u)</source>
        <translation>Filtern von Blöcken und Transaktionen mit Bloom-Filtern unterstützen (Standard: %u)</translation>
    </message>
    <message>
        <source>Listen for connections on &lt;port&gt; (default: %u or testyelt: %u)</source>
        <translation>Auf &lt;port&gt; nach Verbindungen lauschen (Standard: %u oder testyelt: %u)</translation>
    </message>
    <message>
        <source>Connect through SOCKS5 proxy</source>
        <translation>Über einen SOCKS5-Proxy verbinden</translation>
    </message>
    <message>
        <source>Randomize credentials for every proxy connection. This enables Tor stream isolation (default: %u)</source>
        <translation>Für jede Proxy-Verbindung zufällige Anmeldedaten verwenden. Das trennt die Tor-Datenströme voneinander (Standard: %u)</translation>
    </message>
    <message>
        <source>Connect to a node to retrieve peer addresses, and disconnect</source>
        <translation>Mit einem Knoten verbinden, Adressen von Gegenstellen abrufen und die Verbindung trennen</translation>
    </message>
    <message>
        <source>Specify connection timeout in milliseconds (minimum: 1, default: %d)</source>
        <translation>Zeitlimit für Verbindungen in Millisekunden festlegen (Minimum: 1, Standard: %d)</translation>
    </message>
    <message>
        <source>Tor control port to use if onion listening enabled (default: %s)</source>
        <translation>Tor-Steuerport, der beim Lauschen über Onion verwendet wird (Standard: %s)</translation>
    </message>
    <message>
        <source>Tor control port password (default: empty)</source>
        <translation>Passwort des Tor-Steuerports (Standard: leer)</translation>
    </message>
    <message>
        <source>Use UPnP to map the listening port (default: %u)</source>
        <translation>Den Port zum Lauschen per UPnP weiterleiten (Standard: %u)</translation>
    </message>
    <message>
        <source>Bind to given address and whitelist peers connecting to it. Use [host]:port notation for IPv6</source>
        <translation>An die angegebene Adresse binden und Gegenstellen, die sich dorthin verbinden, auf die Positivliste setzen. Für IPv6 die Schreibweise [Host]:Port verwenden</translation>
    </message>
    <message>
        <source>Whitelist peers connecting from the given IP address (e.g. 1.2.3.4) or CIDR notated network (e.g. 1.2.3.0/24). Can be specified multiple times.</source>
        <translation>Gegenstellen, die sich von der angegebenen IP-Adresse (z.B. 1.2.3.4) oder aus einem Netzwerk in CIDR-Schreibweise (z.B. 1.2.3.0/24) verbinden, auf die Positivliste setzen. Kann mehrfach angegeben werden.</translation>
    </message>
    <message>
        <source>Whitelisted peers cannot be DoS banned and their transactions are always relayed, even if they are already in the mempool, useful e.g. for a gateway</source>
        <translation>Gegenstellen auf der Positivliste werden nicht wegen DoS gesperrt, und ihre Transaktionen werden immer weitergeleitet, auch wenn sie schon im Speicher-Pool sind; nützlich z.B. für ein Gateway</translation>
    </message>
    <message>
        <source>Tries to keep outbound traffic under the given target (in MiB per 24h), 0 = no limit (default: %d)</source>
        <translation>Versucht, den ausgehenden Datenverkehr unter dem angegebenen Ziel zu halten (in MiB pro 24 h), 0 = keine Grenze (Standard: %d)</translation>
    </message>
    <message>
        <source>ZeroMQ notification options:</source>
        <translation>ZeroMQ-Benachrichtigungsoptionen:</translation>
    </message>
    <message>
        <source>Enable publish hash block in &lt;address&gt;</source>
        <translation>Block-Hashes unter &lt;address&gt; veröffentlichen</translation>
    </message>
    <message>
        <source>Enable publish hash transaction in &lt;address&gt;</source>
        <translation>Transaktions-Hashes unter &lt;address&gt; veröffentlichen</translation>
    </message>
    <message>
        <source>Enable publish raw block in &lt;address&gt;</source>
        <translation>Rohe Blöcke unter &lt;address&gt; veröffentlichen</translation>
    </message>
    <message>
        <source>Enable publish raw transaction in &lt;address&gt;</source>
        <translation>Rohe Transaktionen unter &lt;address&gt; veröffentlichen</translation>
    </message>
    <message>
        <source>Debugging/Testing options:</source>
        <translation>Debugging-/Testoptionen:</translation>
    </message>
    <message>
        <source>Append comment to the user agent string</source>
        <translation>Einen Kommentar an die User-Agent-Kennung anhängen</translation>
    </message>
    <message>
        <source>How many blocks to check at startup (default: %u, 0 = all)</source>
        <translation>Wie viele Blöcke beim Start geprüft werden (Standard: %u, 0 = alle)</translation>
    </message>
    <message>
        <source>How thorough the block verification of -checkblocks is (0-4, default: %u)</source>
        <translation>Wie gründlich -checkblocks die Blöcke prüft (0-4, Standard: %u)</translation>
    </message>
    <message>
        <source>Output debugging information (default: %u, supplying &lt;category&gt; is optional)</source>
        <translation>Debugging-Informationen ausgeben (Standard: %u, die Angabe von &lt;category&gt; ist optional)</translation>
    </message>
    <message>
        <source>If &lt;category&gt; is not supplied or if &lt;category&gt; = 1, output all debugging information.</source>
        <translation>Ohne &lt;category&gt; oder mit &lt;category&gt; = 1 werden alle Debugging-Informationen ausgegeben.</translation>
    </message>
    <message>
        <source>&lt;category&gt; can be:</source>
        <translation>&lt;category&gt; kann sein:</translation>
    </message>
    <message>
        <source>Exclude debugging information for a category. Can be used in conjunction with -debug=1 to output debug logs for all categories except one or more specified categories.</source>
        <translation>Debugging-Informationen einer Kategorie ausschließen. Zusammen mit -debug=1 werden so die Debug-Protokolle aller Kategorien außer den angegebenen ausgegeben.</translation>
    </message>
    <message>
        <source>Show all debugging options (usage: --help -help-debug)</source>
        <translation>Alle Debugging-Optionen anzeigen (Aufruf: --help -help-debug)</translation>
    </message>
    <message>
        <source>Include IP addresses in debug output (default: %u)</source>
        <translation>IP-Adressen in die Debug-Ausgabe aufnehmen (Standard: %u)</translation>
    </message>
    <message>
        <source>Prepend debug output with timestamp (default: %u)</source>
        <translation>Der Debug-Ausgabe einen Zeitstempel voranstellen (Standard: %u)</translation>
    </message>
    <message>
        <source>Maximum total fees (in %s) to use in a single wallet transaction or raw transaction; setting this too low may abort large transactions (default: %s)</source>
        <translation>Höchste Gesamtgebühr (in %s) für eine einzelne Wallet- oder Rohtransaktion; ist sie zu niedrig, können große Transaktionen abbrechen (Standard: %s)</translation>
    </message>
    <message>
        <source>Send trace/debug info to console instead of debug.log file</source>
        <translation>Ablauf- und Debug-Informationen an die Konsole statt in die Datei debug.log senden</translation>
    </message>
    <message>
        <source>Shrink debug.log file on client startup (default: 1 when no -debug)</source>
        <translation>Die Datei debug.log beim Start des Clients verkleinern (Standard: 1 ohne -debug)</translation>
    </message>
    <message>
        <source>Node relay options:</source>
        <translation>Weiterleitungsoptionen des Knotens:</translation>
    </message>
    <message>
        <source>Equivalent bytes per sigop in transactions for relay and mining (default: %u)</source>
        <translation>Gleichwertige Byte je Signaturprüfung in Transaktionen für Weiterleitung und Mining (Standard: %u)</translation>
    </message>
    <message>
        <source>Relay and mine data carrier transactions (default: %u)</source>
        <translation>Transaktionen mit Nutzdaten weiterleiten und minen (Standard: %u)</translation>
    </message>
    <message>
        <source>Maximum size of data in data carrier transactions we relay and mine (default: %u)</source>
        <translation>Größte Datenmenge in Transaktionen mit Nutzdaten, die weitergeleitet und gemint werden (Standard: %u)</translation>
    </message>
    <message>
        <source>Enable transaction replacement in the memory pool (default: %u)</source>
        <translation>Ersetzen von Transaktionen im Speicher-Pool erlauben (Standard: %u)</translation>
    </message>
    <message>
        <source>Fees (in %s/kB) smaller than this are considered zero fee for relaying, mining and transaction creation (default: %s)</source>
        <translation>Gebühren (in %s/kB) unter diesem Wert gelten beim Weiterleiten, Minen und Erstellen von Transaktionen als keine Gebühr (Standard: %s)</translation>
    </message>
    <message>
        <source>Accept relayed transactions received from whitelisted peers even when not relaying transactions (default: %d)</source>
        <translation>Weitergeleitete Transaktionen von Gegenstellen auf der Positivliste annehmen, auch wenn selbst keine Transaktionen weitergeleitet werden (Standard: %d)</translation>
    </message>
    <message>
        <source>Force relay of transactions from whitelisted peers even if they violate local relay policy (default: %d)</source>
        <translation>Transaktionen von Gegenstellen auf der Positivliste auch dann weiterleiten, wenn sie gegen die lokalen Weiterleitungsregeln verstoßen (Standard: %d)</translation>
    </message>
    <message>
        <source>Block creation options:</source>
        <translation>Optionen der Blockerzeugung:</translation>
    </message>
    <message>
        <source>Set maximum BIP141 block weight (default: %d)</source>
        <translation>Höchstes Blockgewicht nach BIP141 festlegen (Standard: %d)</translation>
    </message>
    <message>
        <source>Set lowest fee rate (in %s/kB) for transactions to be included in block creation. (default: %s)</source>
        <translation>Niedrigste Gebührenrate (in %s/kB) für Transaktionen festlegen, die in neue Blöcke aufgenommen werden. (Standard: %s)</translation>
    </message>
    <message>
        <source>RPC server options:</source>
        <translation>RPC-Serveroptionen:</translation>
    </message>
    <message>
        <source>Accept command line and JSON-RPC commands</source>
        <translation>Kommandozeilen- und JSON-RPC-Befehle annehmen</translation>
    </message>
    <message>
        <source>Accept public REST requests (default: %u)</source>
        <translation>Öffentliche REST-Anfragen annehmen (Standard: %u)</translation>
    </message>
    <message>
        <source>Bind to given address to listen for JSON-RPC connections. This option is ignored unless -rpcallowip is also passed. Port is optional and overrides -rpcport. Use [host]:port notation for IPv6. This option can be specified multiple times (default: 127.0.0.1 and ::1 i.e., localhost, or if -rpcallowip has been specified, 0.0.0.0 and :: i.e., all addresses)</source>
        <translation>An die angegebene Adresse binden, um auf JSON-RPC-Verbindungen zu lauschen. Diese Option gilt nur zusammen mit -rpcallowip. Der Port ist optional und hat Vorrang vor -rpcport. Für IPv6 die Schreibweise [Host]:Port verwenden. Diese Option kann mehrfach angegeben werden (Standard: 127.0.0.1 und ::1, also localhost, oder mit -rpcallowip 0.0.0.0 und ::, also alle Adressen)</translation>
    </message>
    <message>
        <source>Location of the auth cookie (default: data dir)</source>
        <translation>Ort des Authentifizierungs-Cookies (Standard: Datenverzeichnis)</translation>
    </message>
    <message>
        <source>Username for JSON-RPC connections</source>
        <translation>Benutzername für JSON-RPC-Verbindungen</translation>
    </message>
    <message>
        <source>Password for JSON-RPC connections</source>
        <translation>Passwort für JSON-RPC-Verbindungen</translation>
    </message>
    <message>
        <source>Username and hashed password for JSON-RPC connections. The field &lt;userpw&gt; comes in the format: &lt;USERNAME&gt;:&lt;SALT&gt;$&lt;HASH&gt;. The client then connects normally using the rpcuser=&lt;USERNAME&gt;/rpcpassword=&lt;PASSWORD&gt; pair of arguments. This option can be specified multiple times</source>
        <translation>Benutzername und gehashtes Passwort für JSON-RPC-Verbindungen. Das Feld &lt;userpw&gt; hat das Format &lt;USERNAME&gt;:&lt;SALT&gt;$&lt;HASH&gt;. Der Client verbindet sich dann wie gewohnt mit dem Argumentpaar rpcuser=&lt;USERNAME&gt;/rpcpassword=&lt;PASSWORD&gt;. Diese Option kann mehrfach angegeben werden</translation>
    </message>
    <message>
        <source>Listen for JSON-RPC connections on &lt;port&gt; (default: %u or testyelt: %u)</source>
        <translation>Auf &lt;port&gt; nach JSON-RPC-Verbindungen lauschen (Standard: %u oder testyelt: %u)</translation>
    </message>
    <message>
        <source>Allow JSON-RPC connections from specified source. Valid for &lt;ip&gt; are a single IP (e.g. 1.2.3.4), a network/netmask (e.g. 1.2.3.4/255.255.255.0) or a network/CIDR (e.g. 1.2.3.4/24). This option can be specified multiple times</source>
        <translation>JSON-RPC-Verbindungen von der angegebenen Quelle erlauben. Gültig für &lt;ip&gt; sind eine einzelne IP (z.B. 1.2.3.4), Netzwerk/Netzmaske (z.B. 1.2.3.4/255.255.255.0) oder Netzwerk/CIDR (z.B. 1.2.3.4/24). Diese Option kann mehrfach angegeben werden</translation>
    </message>
    <message>
        <source>Sets the serialization of raw transaction or block hex returned in non-verbose mode, non-segwit(0) or segwit(1) (default: %d)</source>
        <translation>Legt fest, wie rohe Transaktionen und Blöcke ohne verbose als Hex serialisiert werden: ohne Segwit (0) oder mit Segwit (1) (Standard: %d)</translation>
    </message>
    <message>
        <source>Set the number of threads to service RPC calls (default: %d)</source>
        <translation>Anzahl der Threads für RPC-Aufrufe festlegen (Standard: %d)</translation>
    </message>
    <message>
        <source>Some data could not be written while shutting down (%s). The disk may be full or not writable; see debug.log for details.</source>
        <translation>Beim Herunterfahren konnten einige Daten nicht geschrieben werden (%s). Der Datenträger ist möglicherweise voll oder schreibgeschützt; Einzelheiten stehen in debug.log.</translation>
    </message>
    <message>
        <source>User Agent comment (%s) contains unsafe characters.</source>
        <translation>Der Kommentar des User-Agents (%s) enthält unsichere Zeichen.</translation>
    </message>
    <message>
        <source>Total length of network version string (%i) exceeds maximum length (%i). Reduce the number or size of uacomments.</source>
        <translation>Die Gesamtlänge der Netzwerk-Versionskennung (%i) überschreitet die Höchstlänge (%i). Verringern Sie Anzahl oder Größe der uacomments.</translation>
    </message>
    <message>
        <source>Unknown network specified in -onlynet: &apos;%s&apos;</source>
        <translation>Unbekanntes Netzwerk in -onlynet angegeben: &apos;%s&apos;</translation>
    </message>
    <message>
        <source>Invalid -proxy address or hostname: &apos;%s&apos;</source>
        <translation>Ungültige Adresse oder ungültiger Hostname in -proxy: &apos;%s&apos;</translation>
    </message>
    <message>
        <source>Invalid -onion address or hostname: &apos;%s&apos;</source>
        <translation>Ungültige Adresse oder ungültiger Hostname in -onion: &apos;%s&apos;</translation>
    </message>
    <message>
        <source>Error loading block database</source>
        <translation>Fehler beim Laden der Blockdatenbank</translation>
    </message>
    <message>
        <source>Incorrect or no genesis block found. Wrong datadir for network?</source>
        <translation>Falscher oder kein Genesis-Block gefunden. Falsches Datenverzeichnis für das Netzwerk?</translation>
    </message>
    <message>
        <source>You need to rebuild the database using -reindex to change -txindex</source>
        <translation>Um -txindex zu ändern, müssen Sie die Datenbank mit -reindex neu aufbauen</translation>
    </message>
    <message>
        <source>You need to rebuild the database using -reindex to go back to unpruned mode.  This will redownload the entire blockchain</source>
        <translation>Um zum ungekürzten Modus zurückzukehren, müssen Sie die Datenbank mit -reindex neu aufbauen.  Dabei wird die gesamte Blockkette erneut heruntergeladen</translation>
    </message>
    <message>
        <source>Error initializing block database</source>
        <translation>Fehler beim Initialisieren der Blockdatenbank</translation>
    </message>
    <message>
        <source>Error upgrading chainstate database</source>
        <translation>Fehler beim Aktualisieren der Datenbank des Kettenzustands</translation>
    </message>
    <message>
        <source>Unable to replay blocks. You will need to rebuild the database using -reindex-chainstate.</source>
        <translation>Blöcke können nicht erneut angewendet werden. Sie müssen die Datenbank mit -reindex-chainstate neu aufbauen.</translation>
    </message>
    <message>
        <source>Rewinding blocks...</source>
        <translation>Spule Blöcke zurück...</translation>
    </message>
    <message>
        <source>Unable to rewind the database to a pre-fork state. You will need to redownload the blockchain</source>
        <translation>Die Datenbank kann nicht auf den Stand vor der Abspaltung zurückgesetzt werden. Sie müssen die Blockkette erneut herunterladen</translation>
    </message>
    <message>
        <source>Verifying blocks...</source>
        <translation>Prüfe Blöcke...</translation>
    </message>
    <message>
        <source>The block database contains a block which appears to be from the future. This may be due to your computer&apos;s date and time being set incorrectly. Only rebuild the block database if you are sure that your computer&apos;s date and time are correct</source>
        <translation>Die Blockdatenbank enthält einen Block, der aus der Zukunft zu stammen scheint. Das kann an falsch eingestelltem Datum oder falscher Uhrzeit Ihres Computers liegen. Bauen Sie die Blockdatenbank nur neu auf, wenn Sie sicher sind, dass Datum und Uhrzeit Ihres Computers stimmen</translation>
    </message>
    <message>
        <source>Corrupted block database detected</source>
        <translation>Beschädigte Blockdatenbank erkannt</translation>
    </message>
    <message>
        <source>Loading block index...</source>
        <translation>Lade Blockindex...</translation>
    </message>
    <message>
        <source>Error opening block database</source>
        <translation>Fehler beim Öffnen der Blockdatenbank</translation>
    </message>
    <message>
        <source>Do you want to rebuild the block database now?</source>
        <translation>Möchten Sie die Blockdatenbank jetzt neu aufbauen?</translation>
    </message>
    <message>
        <source>Need to specify a port with -whitebind: &apos;%s&apos;</source>
        <translation>Bei -whitebind muss ein Port angegeben werden: &apos;%s&apos;</translation>
    </message>
    <message>
        <source>Invalid netmask specified in -whitelist: &apos;%s&apos;</source>
        <translation>Ungültige Netzmaske in -whitelist angegeben: &apos;%s&apos;</translation>
    </message>
    <message>
        <source>Unable to start HTTP server. See debug log for details.</source>
        <translation>Der HTTP-Server kann nicht gestartet werden. Einzelheiten stehen im Debug-Protokoll.</translation>
    </message>
    <message>
        <source>Pruning blockstore...</source>
        <translation>Kürze Blockspeicher...</translation>
    </message>
    <message>
        <source>Done loading</source>
        <translation>Laden abgeschlossen</translation>
    </message>
    <message>
        <source>Prune mode is incompatible with -txindex.</source>
        <translation>Der Kürzungsmodus ist mit -txindex unvereinbar.</translation>
    </message>
    <message>
        <source>Not enough file descriptors available.</source>
        <translation>Nicht genügend Dateideskriptoren verfügbar.</translation>
    </message>
    <message>
        <source>The open-file limit of %d descriptors leaves no room for a peer, so the node could never sync: it keeps %d open for its databases, block, undo and log files and listening sockets, %d for its wallet files and %d for the RPC server, and needs one more for a peer. Raise the limit (ulimit -n) to at least %d.</source>
        <translation>Die Grenze von %d offenen Dateideskriptoren lässt keinen Platz für eine Gegenstelle, sodass der Knoten sich nie synchronisieren könnte: Er hält %d für seine Datenbanken, Block-, Undo- und Protokolldateien und lauschenden Sockets offen, %d für seine Wallet-Dateien und %d für den RPC-Server, und braucht einen weiteren für eine Gegenstelle. Heben Sie die Grenze (ulimit -n) auf mindestens %d an.</translation>
    </message>
    <message>
        <source>The open-file limit of %d descriptors cannot hold what the node keeps open: %d for its databases, block, undo and log files and listening sockets, %d for its wallet files and %d for the RPC server. Raise the limit (ulimit -n) to at least %d.</source>
        <translation>Die Grenze von %d offenen Dateideskriptoren reicht nicht für das, was der Knoten offen hält: %d für seine Datenbanken, Block-, Undo- und Protokolldateien und lauschenden Sockets, %d für seine Wallet-Dateien und %d für den RPC-Server. Heben Sie die Grenze (ulimit -n) auf mindestens %d an.</translation>
    </message>
    <message>
        <source>Reducing -maxconnections from %d to %d, because of system limitations.</source>
        <translation>-maxconnections wird wegen Grenzen des Systems von %d auf %d verringert.</translation>
    </message>
    <message>
        <source>Unsupported logging category %s=%s.</source>
        <translation>Nicht unterstützte Protokollkategorie %s=%s.</translation>
    </message>
    <message>
        <source>Unsupported argument -debugnet ignored, use -debug=net.</source>
        <translation>Nicht unterstütztes Argument -debugnet ignoriert, verwenden Sie -debug=net.</translation>
    </message>
    <message>
        <source>Unsupported argument -socks found. Setting SOCKS version isn&apos;t possible anymore, only SOCKS5 proxies are supported.</source>
        <translation>Nicht unterstütztes Argument -socks gefunden. Die SOCKS-Version lässt sich nicht mehr festlegen, nur SOCKS5-Proxys werden unterstützt.</translation>
    </message>
    <message>
        <source>Unsupported argument -tor found, use -onion.</source>
        <translation>Nicht unterstütztes Argument -tor gefunden, verwenden Sie -onion.</translation>
    </message>
    <message>
        <source>Unsupported argument -benchmark ignored, use -debug=bench.</source>
        <translation>Nicht unterstütztes Argument -benchmark ignoriert, verwenden Sie -debug=bench.</translation>
    </message>
    <message>
        <source>Unsupported argument -whitelistalwaysrelay ignored, use -whitelistrelay and/or -whitelistforcerelay.</source>
        <translation>Nicht unterstütztes Argument -whitelistalwaysrelay ignoriert, verwenden Sie -whitelistrelay und/oder -whitelistforcerelay.</translation>
    </message>
    <message>
        <source>-maxmempool must be at least %d MB</source>
        <translation>-maxmempool muss mindestens %d MB betragen</translation>
    </message>
    <message>
        <source>Prune cannot be configured with a negative value.</source>
        <translation>Die Kürzung kann nicht auf einen negativen Wert eingestellt werden.</translation>
    </message>
    <message>
        <source>Prune configured below the minimum of %d MiB.  Please use a higher number.</source>
        <translation>Die Kürzung ist unter dem Minimum von %d MiB eingestellt.  Bitte verwenden Sie einen höheren Wert.</translation>
    </message>
    <message>
        <source>Initialization sanity check failed. %s is shutting down.</source>
        <translation>Die Plausibilitätsprüfung beim Start ist fehlgeschlagen. %s wird beendet.</translation>
    </message>
    <message>
        <source>Cannot obtain a lock on data directory %s. %s is probably already running.</source>
        <translation>Das Datenverzeichnis %s kann nicht gesperrt werden. %s läuft wahrscheinlich bereits.</translation>
    </message>
    <message>
        <source>Cannot resolve -%s address: &apos;%s&apos;</source>
        <translation>Die Adresse von -%s kann nicht aufgelöst werden: &apos;%s&apos;</translation>
    </message>
    <message>
        <source>(press q to shutdown and continue later)</source>
        <translation>(q drücken, um zu beenden und später fortzufahren)</translation>
    </message>
    <message>
        <source>press q to shutdown</source>
        <translation>q drücken, um zu beenden</translation>
    </message>
    <message>
        <source>Error: A fatal internal error occurred, see debug.log for details</source>
        <translation>Fehler: Ein schwerwiegender interner Fehler ist aufgetreten, Einzelheiten stehen in debug.log</translation>
    </message>
    <message>
        <source>Importing...</source>
        <translation>Importiere...</translation>
    </message>
    <message>
        <source>Transaction has too long of a mempool chain</source>
        <translation>Die Transaktion hängt an einer zu langen Kette im Speicher-Pool</translation>
    </message>
    <message>
        <source>Upgrading UTXO database</source>
        <translation>Aktualisiere UTXO-Datenbank</translation>
    </message>
    <message>
        <source>Chain selection options:</source>
        <translation>Optionen der Kettenauswahl:</translation>
    </message>
    <message>
        <source>Use the test chain</source>
        <translation>Die Testkette verwenden</translation>
    </message>
    <message>
        <source>The %s developers</source>
        <translation>Die Entwickler von %s</translation>
    </message>
    <message>
        <source>Invalid amount for -%s=&lt;amount&gt;: &apos;%s&apos;</source>
        <translation>Ungültiger Betrag für -%s=&lt;amount&gt;: &apos;%s&apos;</translation>
    </message>
    <message>
        <source>%s is set very high!</source>
        <translation>%s ist sehr hoch eingestellt!</translation>
    </message>
    <message>
        <source>Warning: The network does not appear to fully agree! Some miners appear to be experiencing issues.</source>
        <translation>Warnung: Das Netzwerk scheint sich nicht ganz einig zu sein! Einige Miner haben anscheinend Probleme.</translation>
    </message>
    <message>
        <source>Warning: We do not appear to fully agree with our peers! You may need to upgrade, or other nodes may need to upgrade.</source>
        <translation>Warnung: Wir scheinen mit unseren Gegenstellen nicht ganz einig zu sein! Möglicherweise müssen Sie oder andere Knoten aktualisieren.</translation>
    </message>
    <message>
        <source>Replaying blocks...</source>
        <translation>Wende Blöcke erneut an...</translation>
    </message>
    <message>
        <source>Error: Disk space is low!</source>
        <translation>Fehler: Zu wenig freier Speicherplatz!</translation>
    </message>
    <message>
        <source>Warning: unknown new rules activated (versionbit %i)</source>
        <translation>Warnung: Unbekannte neue Regeln aktiviert (Versionsbit %i)</translation>
    </message>
    <message>
        <source>%d of last 100 blocks have unexpected version</source>
        <translation>%d der letzten 100 Blöcke haben eine unerwartete Version</translation>
    </message>
    <message>
        <source>Warning: Unknown block versions being mined! It&apos;s possible unknown rules are in effect</source>
        <translation>Warnung: Es werden Blöcke unbekannter Version gemint! Möglicherweise gelten unbekannte Regeln</translation>
    </message>
    <message>
        <source>Input tx not found in wallet</source>
        <translation>Eingangstransaktion nicht in der Wallet gefunden</translation>
    </message>
    <message>
        <source>Input tx has no output at that index</source>
        <translation>Die Eingangstransaktion hat an diesem Index keinen Ausgang</translation>
    </message>
    <message>
        <source>Input tx is not mine</source>
        <translation>Die Eingangstransaktion gehört nicht zur Wallet</translation>
    </message>
    <message>
        <source>Input tx is not a yelt operation</source>
        <translation>Die Eingangstransaktion ist kein Yelt-Vorgang</translation>
    </message>
    <message>
        <source>Transaction must have at least one recipient</source>
        <translation>Die Transaktion muss mindestens einen Empfänger haben</translation>
    </message>
    <message>
        <source>Transaction amounts must not be negative</source>
        <translation>Transaktionsbeträge dürfen nicht negativ sein</translation>
    </message>
    <message>
        <source>Insufficient funds</source>
        <translation>Unzureichender Kontostand</translation>
    </message>
    <message>
        <source>Keypool ran out, please call keypoolrefill first</source>
        <translation>Der Schlüsselvorrat ist erschöpft, bitte zuerst keypoolrefill aufrufen</translation>
    </message>
    <message>
        <source>The transaction amount is too small to pay the fee</source>
        <translation>Der Transaktionsbetrag ist zu klein, um die Gebühr zu bezahlen</translation>
    </message>
    <message>
        <source>The transaction amount is too small to send after the fee has been deducted</source>
        <translation>Nach Abzug der Gebühr ist der Transaktionsbetrag zu klein zum Senden</translation>
    </message>
    <message>
        <source>Transaction amount too small</source>
        <translation>Transaktionsbetrag zu klein</translation>
    </message>
    <message>
        <source>Change index out of range</source>
        <translation>Index des Wechselgelds außerhalb des gültigen Bereichs</translation>
    </message>
    <message>
        <source>Signing transaction failed</source>
        <translation>Signieren der Transaktion fehlgeschlagen</translation>
    </message>
    <message>
        <source>Transaction too large for fee policy</source>
        <translation>Transaktion zu groß für die Gebührenregeln</translation>
    </message>
    <message>
        <source>Transaction fee and change calculation failed</source>
        <translation>Berechnung von Transaktionsgebühr und Wechselgeld fehlgeschlagen</translation>
    </message>
    <message>
        <source>Transaction too large</source>
        <translation>Transaktion zu groß</translation>
    </message>
    <message>
        <source>Wallet %s resides outside wallet directory %s</source>
        <translation>Wallet %s liegt außerhalb des Wallet-Verzeichnisses %s</translation>
    </message>
    <message>
        <source>Error initializing wallet database environment %s!</source>
        <translation>Fehler beim Initialisieren der Datenbankumgebung der Wallet %s!</translation>
    </message>
    <message>
        <source>Warning: Wallet file corrupt, data salvaged! Original %s saved as %s in %s; if your balance or transactions are incorrect you should restore from a backup.</source>
        <translation>Warnung: Wallet-Datei beschädigt, Daten gerettet! Das Original %s wurde als %s in %s gespeichert; sind Kontostand oder Transaktionen falsch, sollten Sie eine Sicherung wiederherstellen.</translation>
    </message>
    <message>
        <source>%s corrupt, salvage failed</source>
        <translation>%s beschädigt, Rettung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Warning: %s was written with database logs that are not in %s, as a wallet file copied without them or whose logs a crash lost is. It opens as the file holds it, and its original is kept as %s; anything the logs alone held is missing. If your balance or transactions are incorrect you should restore from a backup.</source>
        <translation>Warnung: %s wurde mit Datenbank-Protokollen geschrieben, die nicht in %s liegen, wie eine ohne sie kopierte Wallet-Datei oder eine, deren Protokolle ein Absturz verloren hat. Sie wird geöffnet, wie die Datei sie enthält, und ihr Original bleibt als %s erhalten; was nur in den Protokollen stand, fehlt. Sind Kontostand oder Transaktionen falsch, sollten Sie eine Sicherung wiederherstellen.</translation>
    </message>
    <message>
        <source>Warning: %s was written with database logs that are not in %s, as a wallet file copied without them or whose logs a crash lost is. It opens as the file holds it. %s Anything the logs alone held is missing: if your balance or transactions are incorrect you should restore from a backup.</source>
        <translation>Warnung: %s wurde mit Datenbank-Protokollen geschrieben, die nicht in %s liegen, wie eine ohne sie kopierte Wallet-Datei oder eine, deren Protokolle ein Absturz verloren hat. Sie wird geöffnet, wie die Datei sie enthält. %s Was nur in den Protokollen stand, fehlt: Sind Kontostand oder Transaktionen falsch, sollten Sie eine Sicherung wiederherstellen.</translation>
    </message>
    <message>
        <source>%s cannot be opened yet: its latest records are in the database logs in %s, and the disk has no room to replay them. Make room on the disk and start again.</source>
        <translation>%s kann noch nicht geöffnet werden: Ihre neuesten Einträge stehen in den Datenbank-Protokollen in %s, und auf dem Datenträger ist kein Platz, sie einzuspielen. Schaffen Sie Platz auf dem Datenträger und starten Sie erneut.</translation>
    </message>
    <message>
        <source>%s cannot be opened yet: its latest records are in its database logs, and the file could not be written to take them (%s). Make it writable and start again.</source>
        <translation>%s kann noch nicht geöffnet werden: Ihre neuesten Einträge stehen in ihren Datenbank-Protokollen, und die Datei konnte nicht beschrieben werden, um sie aufzunehmen (%s). Machen Sie sie beschreibbar und starten Sie erneut.</translation>
    </message>
    <message>
        <source>%s was written with database logs that are not in %s, and could not be made to stand alone (%s); it stays as it is.</source>
        <translation>%s wurde mit Datenbank-Protokollen geschrieben, die nicht in %s liegen, und konnte nicht eigenständig gemacht werden (%s); sie bleibt, wie sie ist.</translation>
    </message>
    <message>
        <source>Error: Wallet encryption failed. The wallet file was left unencrypted and the program shuts down now.</source>
        <translation>Fehler: Verschlüsselung der Wallet fehlgeschlagen. Die Wallet-Datei bleibt unverschlüsselt, und das Programm wird jetzt beendet.</translation>
    </message>
    <message>
        <source>Error: Wallet encryption could not be confirmed: the wallet file could not confirm a write, so after the restart it may be encrypted with the new passphrase or still unencrypted. The program shuts down now; after the restart, check whether the wallet is encrypted, and keep the new passphrase.</source>
        <translation>Fehler: Die Verschlüsselung der Wallet konnte nicht bestätigt werden: Die Wallet-Datei konnte einen Schreibvorgang nicht bestätigen; nach dem Neustart kann sie daher mit der neuen Passphrase verschlüsselt oder noch unverschlüsselt sein. Das Programm wird jetzt beendet; prüfen Sie nach dem Neustart, ob die Wallet verschlüsselt ist, und bewahren Sie die neue Passphrase auf.</translation>
    </message>
    <message>
        <source>Error: The wallet was encrypted with the new passphrase, but its new keys could not be made. The program shuts down now; restart it and unlock the wallet with the new passphrase.</source>
        <translation>Fehler: Die Wallet wurde mit der neuen Passphrase verschlüsselt, aber ihre neuen Schlüssel konnten nicht erzeugt werden. Das Programm wird jetzt beendet; starten Sie es neu und entsperren Sie die Wallet mit der neuen Passphrase.</translation>
    </message>
    <message>
        <source>Specified -walletdir &quot;%s&quot; does not exist</source>
        <translation>Angegebenes -walletdir &quot;%s&quot; existiert nicht</translation>
    </message>
    <message>
        <source>Specified -walletdir &quot;%s&quot; is not a directory</source>
        <translation>Angegebenes -walletdir &quot;%s&quot; ist kein Verzeichnis</translation>
    </message>
    <message>
        <source>Specified -walletdir &quot;%s&quot; is a relative path</source>
        <translation>Angegebenes -walletdir &quot;%s&quot; ist ein relativer Pfad</translation>
    </message>
    <message>
        <source>Verifying wallet(s)...</source>
        <translation>Prüfe Wallet(s)...</translation>
    </message>
    <message>
        <source>Error loading wallet %s. -wallet parameter must only specify a filename (not a path).</source>
        <translation>Fehler beim Laden der Wallet %s. Der Parameter -wallet darf nur einen Dateinamen angeben (keinen Pfad).</translation>
    </message>
    <message>
        <source>Error loading wallet %s. Invalid characters in -wallet filename.</source>
        <translation>Fehler beim Laden der Wallet %s. Ungültige Zeichen im Dateinamen von -wallet.</translation>
    </message>
    <message>
        <source>Error loading wallet %s. -wallet filename must be a regular file.</source>
        <translation>Fehler beim Laden der Wallet %s. Der Dateiname von -wallet muss eine reguläre Datei bezeichnen.</translation>
    </message>
    <message>
        <source>Error loading wallet %s. Duplicate -wallet filename specified.</source>
        <translation>Fehler beim Laden der Wallet %s. Dateiname von -wallet doppelt angegeben.</translation>
    </message>
    <message>
        <source>Error loading %s</source>
        <translation>Fehler beim Laden von %s</translation>
    </message>
    <message>
        <source>Zapping all transactions from wallet...</source>
        <translation>Entferne alle Transaktionen aus der Wallet...</translation>
    </message>
    <message>
        <source>Error loading %s: Wallet corrupted</source>
        <translation>Fehler beim Laden von %s: Wallet beschädigt</translation>
    </message>
    <message>
        <source>Loading wallet...</source>
        <translation>Lade Wallet...</translation>
    </message>
    <message>
        <source>Error reading %s! All keys read correctly, but transaction data or address book entries might be missing or incorrect.</source>
        <translation>Fehler beim Lesen von %s! Alle Schlüssel wurden korrekt gelesen, aber Transaktionsdaten oder Adressbucheinträge könnten fehlen oder falsch sein.</translation>
    </message>
    <message>
        <source>Error loading %s: Wallet requires newer version of %s</source>
        <translation>Fehler beim Laden von %s: Die Wallet benötigt eine neuere Version von %s</translation>
    </message>
    <message>
        <source>Wallet needed to be rewritten: restart %s to complete</source>
        <translation>Die Wallet musste neu geschrieben werden: Starten Sie %s neu, um den Vorgang abzuschließen</translation>
    </message>
    <message>
        <source>Cannot downgrade wallet</source>
        <translation>Die Wallet kann nicht auf eine ältere Version zurückgestuft werden</translation>
    </message>
    <message>
        <source>Error creating %s: You can&apos;t create non-HD wallets with this version.</source>
        <translation>Fehler beim Anlegen von %s: Mit dieser Version lassen sich keine Wallets ohne HD anlegen.</translation>
    </message>
    <message>
        <source>Unable to generate initial keys</source>
        <translation>Die ersten Schlüssel können nicht erzeugt werden</translation>
    </message>
    <message>
        <source>Error loading %s: You can&apos;t disable HD on an already existing HD wallet</source>
        <translation>Fehler beim Laden von %s: Bei einer bestehenden HD-Wallet lässt sich HD nicht abschalten</translation>
    </message>
    <message>
        <source>Error loading %s: You can&apos;t enable HD on an already existing non-HD wallet</source>
        <translation>Fehler beim Laden von %s: Bei einer bestehenden Wallet ohne HD lässt sich HD nicht einschalten</translation>
    </message>
    <message>
        <source>Prune: last wallet synchronisation goes beyond pruned data. You need to -reindex (download the whole blockchain again in case of pruned node)</source>
        <translation>Kürzung: Die letzte Synchronisation der Wallet reicht hinter die gekürzten Daten zurück. Sie müssen -reindex verwenden (bei einem gekürzten Knoten wird die ganze Blockkette erneut heruntergeladen)</translation>
    </message>
    <message>
        <source>Rescanning...</source>
        <translation>Durchsuche erneut...</translation>
    </message>
    <message>
        <source>Failed to rescan the wallet during initialization</source>
        <translation>Erneutes Durchsuchen der Wallet beim Start fehlgeschlagen</translation>
    </message>
    <message>
        <source>Error reading block %d while rescanning the wallet; it will be scanned again at the next start.</source>
        <translation>Fehler beim Lesen von Block %d beim erneuten Durchsuchen der Wallet; er wird beim nächsten Start noch einmal durchsucht.</translation>
    </message>
    <message>
        <source>Wallet options:</source>
        <translation>Wallet-Optionen:</translation>
    </message>
    <message>
        <source>Do not load the wallet and disable wallet RPC calls</source>
        <translation>Die Wallet nicht laden und ihre RPC-Aufrufe abschalten</translation>
    </message>
    <message>
        <source>Set key pool size to &lt;n&gt; (default: %u)</source>
        <translation>Größe des Schlüsselvorrats auf &lt;n&gt; festlegen (Standard: %u)</translation>
    </message>
    <message>
        <source>A fee rate (in %s/kB) that will be used when fee estimation has insufficient data (default: %s)</source>
        <translation>Gebührenrate (in %s/kB), die verwendet wird, wenn die Gebührenschätzung zu wenige Daten hat (Standard: %s)</translation>
    </message>
    <message>
        <source>The fee rate (in %s/kB) that indicates your tolerance for discarding change by adding it to the fee (default: %s). Note: An output is discarded if it is dust at this rate, but we will always discard up to the dust relay fee and a discard fee above that is limited by the fee estimate for the longest target</source>
        <translation>Die Gebührenrate (in %s/kB), bis zu der Sie Wechselgeld verwerfen und der Gebühr zuschlagen lassen (Standard: %s). Hinweis: Ein Ausgang wird verworfen, wenn er bei dieser Rate Staub ist; bis zur Staub-Weiterleitungsgebühr wird aber immer verworfen, und eine höhere Verwerfungsgebühr wird durch die Gebührenschätzung für das längste Ziel begrenzt</translation>
    </message>
    <message>
        <source>Fees (in %s/kB) smaller than this are considered zero fee for transaction creation (default: %s)</source>
        <translation>Gebühren (in %s/kB) unter diesem Wert gelten beim Erstellen von Transaktionen als keine Gebühr (Standard: %s)</translation>
    </message>
    <message>
        <source>Fee (in %s/kB) to add to transactions you send (default: %s)</source>
        <translation>Gebühr (in %s/kB), die Ihren gesendeten Transaktionen hinzugefügt wird (Standard: %s)</translation>
    </message>
    <message>
        <source>Rescan the block chain for missing wallet transactions on startup</source>
        <translation>Beim Start die Blockkette erneut nach fehlenden Wallet-Transaktionen durchsuchen</translation>
    </message>
    <message>
        <source>Attempt to recover private keys from a corrupt wallet on startup</source>
        <translation>Beim Start versuchen, private Schlüssel aus einer beschädigten Wallet zu retten</translation>
    </message>
    <message>
        <source>Spend unconfirmed change when sending transactions (default: %u)</source>
        <translation>Unbestätigtes Wechselgeld beim Senden von Transaktionen ausgeben (Standard: %u)</translation>
    </message>
    <message>
        <source>If paytxfee is not set, include enough fee so transactions begin confirmation on average within n blocks (default: %u)</source>
        <translation>Ist paytxfee nicht gesetzt, so viel Gebühr zahlen, dass Transaktionen im Mittel innerhalb von n Blöcken bestätigt werden (Standard: %u)</translation>
    </message>
    <message>
        <source>Send transactions with full-RBF opt-in enabled (RPC only, default: %u)</source>
        <translation>Transaktionen mit Zustimmung zum vollen RBF senden (nur RPC, Standard: %u)</translation>
    </message>
    <message>
        <source>Upgrade wallet to latest format on startup</source>
        <translation>Die Wallet beim Start auf das neueste Format aktualisieren</translation>
    </message>
    <message>
        <source>Specify wallet file (within data directory)</source>
        <translation>Wallet-Datei angeben (im Datenverzeichnis)</translation>
    </message>
    <message>
        <source>(default: %s)</source>
        <translation>(Standard: %s)</translation>
    </message>
    <message>
        <source>Make the wallet broadcast transactions</source>
        <translation>Die Wallet Transaktionen ins Netzwerk senden lassen</translation>
    </message>
    <message>
        <source>Specify directory to hold wallets (default: &lt;datadir&gt;/wallets if it exists, otherwise &lt;datadir&gt;)</source>
        <translation>Verzeichnis für die Wallets angeben (Standard: &lt;datadir&gt;/wallets, falls vorhanden, sonst &lt;datadir&gt;)</translation>
    </message>
    <message>
        <source>Execute command when a wallet transaction changes (%s in cmd is replaced by TxID)</source>
        <translation>Befehl ausführen, wenn sich eine Wallet-Transaktion ändert (%s in cmd wird durch die TxID ersetzt)</translation>
    </message>
    <message>
        <source>Delete all wallet transactions and only recover those parts of the blockchain through -rescan on startup</source>
        <translation>Alle Wallet-Transaktionen löschen und beim Start nur die Teile der Blockkette über -rescan wiederherstellen</translation>
    </message>
    <message>
        <source>(1 = keep tx meta data e.g. account owner and payment request information, 2 = drop tx meta data)</source>
        <translation>(1 = Metadaten der Transaktionen behalten, z.B. Kontoinhaber und Angaben zu Zahlungsanforderungen, 2 = Metadaten verwerfen)</translation>
    </message>
    <message>
        <source>Wallet debugging/testing options:</source>
        <translation>Debugging-/Testoptionen der Wallet:</translation>
    </message>
    <message>
        <source>Wallet will not create transactions that violate mempool chain limits (default: %u)</source>
        <translation>Die Wallet erstellt keine Transaktionen, die die Kettengrenzen des Speicher-Pools verletzen (Standard: %u)</translation>
    </message>
    <message>
        <source>Rescans are not possible in pruned mode. You will need to use -reindex which will download the whole blockchain again.</source>
        <translation>Im gekürzten Modus ist kein erneutes Durchsuchen möglich. Sie müssen -reindex verwenden, wodurch die ganze Blockkette erneut heruntergeladen wird.</translation>
    </message>
    <message>
        <source>The wallet will avoid paying less than the minimum relay fee.</source>
        <translation>Die Wallet vermeidet es, weniger als die Mindest-Weiterleitungsgebühr zu zahlen.</translation>
    </message>
    <message>
        <source>Invalid amount for -fallbackfee=&lt;amount&gt;: &apos;%s&apos;</source>
        <translation>Ungültiger Betrag für -fallbackfee=&lt;amount&gt;: &apos;%s&apos;</translation>
    </message>
    <message>
        <source>Invalid amount for -discardfee=&lt;amount&gt;: &apos;%s&apos;</source>
        <translation>Ungültiger Betrag für -discardfee=&lt;amount&gt;: &apos;%s&apos;</translation>
    </message>
    <message>
        <source>This is the minimum transaction fee you pay on every transaction.</source>
        <translation>Das ist die Mindestgebühr, die Sie bei jeder Transaktion zahlen.</translation>
    </message>
    <message>
        <source>This is the transaction fee you may pay when fee estimates are not available.</source>
        <translation>Das ist die Transaktionsgebühr, die Sie zahlen, wenn keine Gebührenschätzung verfügbar ist.</translation>
    </message>
    <message>
        <source>This is the transaction fee you may discard if change is smaller than dust at this level</source>
        <translation>Das ist die Transaktionsgebühr, die Sie verwerfen, wenn das Wechselgeld auf dieser Stufe kleiner als Staub ist</translation>
    </message>
    <message>
        <source>This is the transaction fee you will pay if you send a transaction.</source>
        <translation>Das ist die Transaktionsgebühr, die Sie beim Senden einer Transaktion zahlen.</translation>
    </message>
    <message>
        <source>Invalid amount for -paytxfee=&lt;amount&gt;: &apos;%s&apos; (must be at least %s)</source>
        <translation>Ungültiger Betrag für -paytxfee=&lt;amount&gt;: &apos;%s&apos; (muss mindestens %s sein)</translation>
    </message>
    <message>
        <source>-maxtxfee is set very high! Fees this large could be paid on a single transaction.</source>
        <translation>-maxtxfee ist sehr hoch eingestellt! So hohe Gebühren könnten für eine einzelne Transaktion gezahlt werden.</translation>
    </message>
    <message>
        <source>Invalid amount for -maxtxfee=&lt;amount&gt;: &apos;%s&apos; (must be at least the minrelay fee of %s to prevent stuck transactions)</source>
        <translation>Ungültiger Betrag für -maxtxfee=&lt;amount&gt;: &apos;%s&apos; (muss mindestens die Mindest-Weiterleitungsgebühr von %s sein, damit Transaktionen nicht hängen bleiben)</translation>
    </message>
    <message>
        <source>%s was encrypted but not yet rewritten, and the rewrite failed; it is not salvaged, since the salvage&apos;s backup would keep its unencrypted keys from before the encryption.</source>
        <translation>%s wurde verschlüsselt, aber noch nicht neu geschrieben, und das Neuschreiben ist fehlgeschlagen; die Datei wird nicht gerettet, da die Sicherung der Rettung ihre unverschlüsselten Schlüssel aus der Zeit vor der Verschlüsselung behielte.</translation>
    </message>
    <message>
        <source>must not end in &quot;%s&quot;, as the wallet&apos;s temporary files do</source>
        <translation>darf nicht auf „%s“ enden, wie es die temporären Dateien der Wallet tun</translation>
    </message>
    <message>
        <source>must not begin with &quot;%s&quot;, as the database library&apos;s temporary files do</source>
        <translation>darf nicht mit „%s“ beginnen, wie es die temporären Dateien der Datenbankbibliothek tun</translation>
    </message>
    <message>
        <source>must be at most %u characters long, so that the files the wallet makes beside it fit the file system</source>
        <translation>darf höchstens %u Zeichen lang sein, damit die Dateien, die die Wallet daneben anlegt, in das Dateisystem passen</translation>
    </message>
    <message>
        <source>It stays as it is in %s; restore it from a backup, or move it away to start with a new wallet.</source>
        <translation>Sie bleibt unverändert in %s; stellen Sie sie aus einer Sicherung wieder her oder verschieben Sie sie, um mit einer neuen Wallet zu beginnen.</translation>
    </message>
    <message>
        <source>%s was damaged: the salvage put every record it could read into a new %s and kept the original as %s in %s. Start again to use the salvaged wallet.</source>
        <translation>%s war beschädigt: Die Rettung hat jeden lesbaren Eintrag in eine neue %s übernommen und das Original als %s in %s behalten. Starten Sie erneut, um die gerettete Wallet zu verwenden.</translation>
    </message>
    <message>
        <source>%s could not be read: the disk of %s reported an error (%s). The file itself may be sound and stays as it is; check the disk and start again.</source>
        <translation>%s konnte nicht gelesen werden: Der Datenträger von %s hat einen Fehler gemeldet (%s). Die Datei selbst kann intakt sein und bleibt unverändert; prüfen Sie den Datenträger und starten Sie erneut.</translation>
    </message>
    <message>
        <source>%s could not be salvaged: the disk of %s did not take the salvaged records (%s). %s stays as it was; start again once that disk can be written.</source>
        <translation>%s konnte nicht gerettet werden: Der Datenträger von %s hat die geretteten Einträge nicht angenommen (%s). %s bleibt unverändert; starten Sie erneut, sobald auf diesen Datenträger geschrieben werden kann.</translation>
    </message>
    <message>
        <source>Error loading wallet %s. -wallet filename %s.</source>
        <translation>Fehler beim Laden der Wallet %s. Der Dateiname von -wallet %s.</translation>
    </message>
    <message>
        <source>%s was damaged: the salvage put every key it could read into a new %s and kept the original as %s in %s. Start again to use the salvaged wallet.</source>
        <translation>%s war beschädigt: Die Rettung hat jeden lesbaren Schlüssel in eine neue %s übernommen und das Original als %s in %s behalten. Starten Sie erneut, um die gerettete Wallet zu verwenden.</translation>
    </message>
    <message>
        <source>No copy of %s as it was is kept, since it may still hold the keys from before its encryption.</source>
        <translation>Von %s wird keine Kopie in ihrem früheren Zustand behalten, da sie noch die Schlüssel von vor ihrer Verschlüsselung enthalten kann.</translation>
    </message>
    <message>
        <source>%s was damaged: the salvage put every key it could read into a new %s in %s. Start again to use the salvaged wallet.</source>
        <translation>%s war beschädigt: Die Rettung hat jeden lesbaren Schlüssel in eine neue %s in %s übernommen. Starten Sie erneut, um die gerettete Wallet zu verwenden.</translation>
    </message>
    <message>
        <source>%s was not checked to the end, since the program is shutting down; it stays as it is.</source>
        <translation>%s wurde nicht bis zum Ende geprüft, da das Programm beendet wird; sie bleibt unverändert.</translation>
    </message>
    <message>
        <source>Warning: Wallet file corrupt, data salvaged! %s If your balance or transactions are incorrect you should restore from a backup.</source>
        <translation>Warnung: Wallet-Datei beschädigt, Daten gerettet! %s Sind Kontostand oder Transaktionen falsch, sollten Sie eine Sicherung wiederherstellen.</translation>
    </message>
    <message>
        <source>%s was damaged: the salvage put every record it could read into a new %s in %s. %s Start again to use the salvaged wallet.</source>
        <translation>%s war beschädigt: Die Rettung hat jeden lesbaren Eintrag in eine neue %s in %s übernommen. %s Starten Sie erneut, um die gerettete Wallet zu verwenden.</translation>
    </message>
    <message>
        <source>%s could not be salvaged; it stays as it was in %s. The reason is in debug.log.</source>
        <translation>%s konnte nicht gerettet werden; sie bleibt unverändert in %s. Der Grund steht in debug.log.</translation>
    </message>
    <message>
        <source>The salvage of %s kept only its keys: %u keys kept; %u key records could not be read. Left out: %u labels, %u transactions (the rescan finds those of the kept keys again), %u payment requests and %u other records.</source>
        <translation>Die Rettung von %s hat nur ihre Schlüssel behalten: %u Schlüssel behalten; %u Schlüsseleinträge konnten nicht gelesen werden. Weggelassen: %u Bezeichnungen, %u Transaktionen (das erneute Durchsuchen findet die der behaltenen Schlüssel wieder), %u Zahlungsanforderungen und %u weitere Einträge.</translation>
    </message>
    <message>
        <source>The file as it was is kept as %s in %s.</source>
        <translation>Die Datei, wie sie war, bleibt als %s in %s erhalten.</translation>
    </message>
    <message>
        <source>Records on the damaged pages of the file are lost and not counted here.</source>
        <translation>Einträge auf den beschädigten Seiten der Datei sind verloren und hier nicht mitgezählt.</translation>
    </message>
    <message>
        <source>The original holds unencrypted keys that the salvaged wallet lacks: keep it safe, as the only copy of those keys.</source>
        <translation>Das Original enthält unverschlüsselte Schlüssel, die der geretteten Wallet fehlen: Bewahren Sie es sicher auf, denn es ist die einzige Kopie dieser Schlüssel.</translation>
    </message>
    <message>
        <source>The original may hold keys that the salvaged wallet lacks, some of them unencrypted: keep it safe, as the only copy of those keys.</source>
        <translation>Das Original kann Schlüssel enthalten, die der geretteten Wallet fehlen, manche davon unverschlüsselt: Bewahren Sie es sicher auf, denn es ist die einzige Kopie dieser Schlüssel.</translation>
    </message>
    <message>
        <source>Invalid combination of -regtest and -testyelt.</source>
        <translation>Ungültige Kombination von -regtest und -testyelt.</translation>
    </message>
    <message>
        <source>At least %u keys are lost: the file still names them (in their metadata, the key pool or the HD chain), but their key records were not kept.</source>
        <translation>Mindestens %u Schlüssel sind verloren: Die Datei nennt sie noch (in ihren Metadaten, im Schlüsselpool oder in der HD-Kette), aber ihre Schlüsseleinträge wurden nicht behalten.</translation>
    </message>
    <message>
        <source>%s could not be salvaged; it stays as it was in %s.</source>
        <translation>%s konnte nicht gerettet werden; sie bleibt unverändert in %s.</translation>
    </message>
    <message>
        <source>Its master key is damaged or missing: no copy of it could be read, so no passphrase could decrypt the %u encrypted keys a salvaged file would hold.</source>
        <translation>Ihr Hauptschlüssel ist beschädigt oder fehlt: Keine Kopie davon konnte gelesen werden, daher könnte keine Passphrase die %u verschlüsselten Schlüssel entschlüsseln, die eine gerettete Datei enthielte.</translation>
    </message>
    <message>
        <source>%s holds %u encrypted keys but no master key: it is damaged or missing, so no passphrase can unlock the wallet. Restore the wallet file from a backup.</source>
        <translation>%s enthält %u verschlüsselte Schlüssel, aber keinen Hauptschlüssel: Er ist beschädigt oder fehlt, daher kann keine Passphrase die Wallet entsperren. Stellen Sie die Wallet-Datei aus einer Sicherung wieder her.</translation>
    </message>
    <message>
        <source>The wallet file %1 could not be written: the disk may be full or not writable</source>
        <translation>Die Wallet-Datei %1 konnte nicht geschrieben werden: Der Datenträger ist möglicherweise voll oder schreibgeschützt</translation>
    </message>
    <message>
        <source>The wallet file %1 could not confirm a write: the disk reported an error after it took the change, so after a restart the change may be in the file or not. The wallet writes nothing more until the node is restarted; restart it once the disk is sound, then %2.</source>
        <translation>Die Wallet-Datei %1 konnte einen Schreibvorgang nicht bestätigen: Der Datenträger meldete einen Fehler, nachdem er die Änderung angenommen hatte, daher kann die Änderung nach einem Neustart in der Datei stehen oder nicht. Die Wallet schreibt bis zum Neustart des Knotens nichts mehr; starten Sie ihn neu, sobald der Datenträger in Ordnung ist, und %2.</translation>
    </message>
    <message>
        <source>check whether the last change is there</source>
        <translation>prüfen Sie dann, ob die letzte Änderung vorhanden ist</translation>
    </message>
    <message>
        <source>check with listtransactions whether the payment exists before paying again</source>
        <translation>prüfen Sie dann mit listtransactions, ob die Zahlung vorhanden ist, bevor Sie erneut zahlen</translation>
    </message>
    <message>
        <source>the wallet file %1 could not confirm a write, so its latest changes may be in it or not</source>
        <translation>die Wallet-Datei %1 konnte einen Schreibvorgang nicht bestätigen, daher können ihre letzten Änderungen darin stehen oder nicht</translation>
    </message>
    <message>
        <source>specified data directory &quot;%1&quot; does not exist.</source>
        <translation>das angegebene Datenverzeichnis &quot;%1&quot; existiert nicht.</translation>
    </message>
    <message>
        <source>a file that is not a directory stands in its way</source>
        <translation>eine Datei, die kein Verzeichnis ist, steht im Weg</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>der Datenträger ist voll</translation>
    </message>
    <message>
        <source>the file system is read-only</source>
        <translation>das Dateisystem ist schreibgeschützt</translation>
    </message>
    <message>
        <source>Cannot create data directory %s: %s</source>
        <translation>Das Datenverzeichnis %s kann nicht angelegt werden: %s</translation>
    </message>
    <message>
        <source>the database logs of %1 are kept for the next start to replay, since the files still need them</source>
        <translation>die Datenbank-Protokolle von %1 bleiben für den nächsten Start zum Einspielen erhalten, da die Dateien sie noch brauchen</translation>
    </message>
    <message>
        <source>Records on its damaged pages may be lost, transactions among them: the wallet is rescanned from its birth in the block chain at this start, so that its balance and transactions are those of the chain.</source>
        <translation>Einträge auf ihren beschädigten Seiten können verloren sein, darunter Transaktionen: Die Wallet wird bei diesem Start ab ihrer Entstehung in der Blockkette erneut durchsucht, damit Kontostand und Transaktionen denen der Blockkette entsprechen.</translation>
    </message>
    <message>
        <source>Records on its damaged pages may be lost, transactions among them: the next start rescans the wallet from its birth in the block chain, so that its balance and transactions are those of the chain.</source>
        <translation>Einträge auf ihren beschädigten Seiten können verloren sein, darunter Transaktionen: Der nächste Start durchsucht die Blockkette ab der Entstehung der Wallet erneut, damit Kontostand und Transaktionen denen der Blockkette entsprechen.</translation>
    </message>
    <message>
        <source>The record of the key with the public key %s (as the file holds it) is damaged: its public key, its secret or its check hash does not match the others.</source>
        <translation>Der Eintrag des Schlüssels mit dem öffentlichen Schlüssel %s (wie die Datei ihn enthält) ist beschädigt: Sein öffentlicher Schlüssel, sein Geheimnis oder seine Prüfsumme passt nicht zu den anderen.</translation>
    </message>
    <message>
        <source>%u key records are damaged (their public keys are in debug.log), the first that of the public key %s (as the file holds it): the public key, the secret or the check hash of each does not match the others.</source>
        <translation>%u Schlüsseleinträge sind beschädigt (ihre öffentlichen Schlüssel stehen in debug.log), der erste davon der des öffentlichen Schlüssels %s (wie die Datei ihn enthält): Bei jedem passt der öffentliche Schlüssel, das Geheimnis oder die Prüfsumme nicht zu den anderen.</translation>
    </message>
    <message>
        <source>The record of the key with the public key %s (as %s held it) was damaged, but its secret was whole: the record was repaired from the secret, with its public key %s.</source>
        <translation>Der Eintrag des Schlüssels mit dem öffentlichen Schlüssel %s (wie %s ihn enthielt) war beschädigt, sein Geheimnis aber unversehrt: Der Eintrag wurde aus dem Geheimnis wiederhergestellt, mit seinem öffentlichen Schlüssel %s.</translation>
    </message>
    <message>
        <source>%u key records of %s were damaged, but their secrets were whole: each record was repaired from its secret (their public keys are in debug.log), the first that of the public key %s (as the file held it).</source>
        <translation>%u Schlüsseleinträge von %s waren beschädigt, ihre Geheimnisse aber unversehrt: Jeder Eintrag wurde aus seinem Geheimnis wiederhergestellt (ihre öffentlichen Schlüssel stehen in debug.log), der erste davon der des öffentlichen Schlüssels %s (wie die Datei ihn enthielt).</translation>
    </message>
    <message>
        <source>The file did not take every repaired record (the reason is in debug.log): the next start repairs them again.</source>
        <translation>Die Datei hat nicht jeden wiederhergestellten Eintrag aufgenommen (der Grund steht in debug.log): Der nächste Start stellt sie erneut wieder her.</translation>
    </message>
    <message>
        <source>The record of the key with the public key %s (as %s held it) could not be read and is not in the salvaged file: payments to that key can only be spent with a backup that holds it.</source>
        <translation>Der Eintrag des Schlüssels mit dem öffentlichen Schlüssel %s (wie %s ihn enthielt) konnte nicht gelesen werden und ist nicht in der geretteten Datei: Zahlungen an diesen Schlüssel können nur mit einer Sicherung ausgegeben werden, die ihn enthält.</translation>
    </message>
    <message>
        <source>%u key records of %s could not be read and are not in the salvaged file (their public keys are in debug.log), the first that of the public key %s (as the file held it): payments to those keys can only be spent with a backup that holds them.</source>
        <translation>%u Schlüsseleinträge von %s konnten nicht gelesen werden und sind nicht in der geretteten Datei (ihre öffentlichen Schlüssel stehen in debug.log), der erste davon der des öffentlichen Schlüssels %s (wie die Datei ihn enthielt): Zahlungen an diese Schlüssel können nur mit einer Sicherung ausgegeben werden, die sie enthält.</translation>
    </message>
    <message>
        <source>To go on without the damaged keys, start once with -salvagewallet: it puts every key that can be read into a new %s, with the HD chain unless its seed is damaged, keeps the file as it is beside it as a backup, and leaves out the damaged keys and every other record: transactions (a rescan finds those of the kept keys again), labels, the key pool, payment requests and the rest. Payments to a damaged key can only be spent with a backup that holds it.</source>
        <translation>Um ohne die beschädigten Schlüssel weiterzumachen, starten Sie einmal mit -salvagewallet: Das legt jeden lesbaren Schlüssel in eine neue %s, mit der HD-Kette, sofern ihr Seed nicht beschädigt ist, behält die Datei, wie sie ist, als Sicherung daneben und lässt die beschädigten Schlüssel und alle anderen Einträge weg: Transaktionen (das erneute Durchsuchen findet die der behaltenen Schlüssel wieder), Bezeichnungen, den Schlüsselpool, Zahlungsanforderungen und den Rest. Zahlungen an einen beschädigten Schlüssel können nur mit einer Sicherung ausgegeben werden, die ihn enthält.</translation>
    </message>
    <message>
        <source>The destination %1 is a wallet file of the %2 network</source>
        <translation>Das Ziel %1 ist eine Wallet-Datei des Netzes %2</translation>
    </message>
    <message>
        <source>The destination %1 is the lock file of a wallet directory of the %2 network</source>
        <translation>Das Ziel %1 ist die Sperrdatei eines Wallet-Verzeichnisses des Netzes %2</translation>
    </message>
    <message>
        <source>The destination %1 is the database library&apos;s log of a wallet directory of the %2 network</source>
        <translation>Das Ziel %1 ist das Protokoll der Datenbankbibliothek eines Wallet-Verzeichnisses des Netzes %2</translation>
    </message>
    <message>
        <source>The destination %1 is the folder of the database logs of a wallet directory of the %2 network</source>
        <translation>Das Ziel %1 ist der Ordner der Datenbankprotokolle eines Wallet-Verzeichnisses des Netzes %2</translation>
    </message>
    <message>
        <source>The destination %1 lies in %2, the folder of the database logs of a wallet directory of the %3 network</source>
        <translation>Das Ziel %1 liegt in %2, dem Ordner der Datenbankprotokolle eines Wallet-Verzeichnisses des Netzes %3</translation>
    </message>
    <message>
        <source>The destination %1 is a wallet file of a wallet directory that another running program holds</source>
        <translation>Das Ziel %1 ist eine Wallet-Datei eines Wallet-Verzeichnisses, das ein anderes laufendes Programm belegt</translation>
    </message>
    <message>
        <source>The destination %1 is the lock file of a wallet directory that another running program holds</source>
        <translation>Das Ziel %1 ist die Sperrdatei eines Wallet-Verzeichnisses, das ein anderes laufendes Programm belegt</translation>
    </message>
    <message>
        <source>The destination %1 is the database library&apos;s log of a wallet directory that another running program holds</source>
        <translation>Das Ziel %1 ist das Protokoll der Datenbankbibliothek eines Wallet-Verzeichnisses, das ein anderes laufendes Programm belegt</translation>
    </message>
    <message>
        <source>The destination %1 is the folder of the database logs of a wallet directory that another running program holds</source>
        <translation>Das Ziel %1 ist der Ordner der Datenbankprotokolle eines Wallet-Verzeichnisses, das ein anderes laufendes Programm belegt</translation>
    </message>
    <message>
        <source>The destination %1 lies in %2, the folder of the database logs of a wallet directory that another running program holds</source>
        <translation>Das Ziel %1 liegt in %2, dem Ordner der Datenbankprotokolle eines Wallet-Verzeichnisses, das ein anderes laufendes Programm belegt</translation>
    </message>
</context>
</TS>
